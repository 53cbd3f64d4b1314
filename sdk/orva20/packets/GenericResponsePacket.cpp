/*
 * Checks and decodes a response already placed in the receive buffer. The accessors read
 * little-endian fields at fixed offsets without regard to how many bytes arrived, so isValid() has
 * to pass before their values mean anything.
 */
#include "sdk/orva20/packets/GenericResponsePacket.h"

#include "sdk/orva20/packets/ByteOrder.h"
#include "sdk/orva20/packets/Checksum.h"

namespace orva20_sdk {

GenericResponsePacket::GenericResponsePacket() = default;
GenericResponsePacket::~GenericResponsePacket() = default;

bool GenericResponsePacket::isValid() const {
    if (receivedSize_ < kPacketHeaderSize || receivedSize_ > kCapacity) {
        return false;
    }
    if (magic() != kMagic) {
        return false;
    }
    const std::size_t declared = length();
    if (declared > receivedSize_) {
        return false;
    }
    // An odd last byte stays out of the sum: length 17 gives (17 - 12) / 2 = 2 words. A declared
    // length below the header size counts as no body, which keeps the unsigned subtraction from
    // wrapping.
    const std::size_t bodyWords =
        declared > kPacketHeaderSize ? (declared - kPacketHeaderSize) / 2 : 0;
    return checksum() == packetChecksum(buffer_.data(), bodyWords);
}

std::uint16_t GenericResponsePacket::magic() const {
    return loadU16Le(buffer_.data() + 0);
}
std::uint16_t GenericResponsePacket::sequence() const {
    return loadU16Le(buffer_.data() + 2);
}
std::uint16_t GenericResponsePacket::status() const {
    return loadU16Le(buffer_.data() + 4);
}
std::uint16_t GenericResponsePacket::parameter() const {
    return loadU16Le(buffer_.data() + 6);
}
std::uint16_t GenericResponsePacket::length() const {
    return loadU16Le(buffer_.data() + 8);
}
std::uint16_t GenericResponsePacket::checksum() const {
    return loadU16Le(buffer_.data() + kChecksumOffset);
}
// A valid response may have no payload, so check that length() is at least 16 first.
std::uint32_t GenericResponsePacket::payloadU32() const {
    return loadU32Le(payload());
}

}  // namespace orva20_sdk
