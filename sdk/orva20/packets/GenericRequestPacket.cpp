/*
 * Builds a request directly in its wire form: the setters and getters work on little-endian words
 * at fixed offsets of one buffer, so there is no separate encoding step. The constructor writes a
 * header-only packet of length 12. Setters do not refresh the checksum, so finalize must come
 * after the last of them.
 */
#include "sdk/orva20/packets/GenericRequestPacket.h"

#include <algorithm>

#include "sdk/orva20/packets/ByteOrder.h"
#include "sdk/orva20/packets/Checksum.h"

namespace orva20_sdk {

GenericRequestPacket::GenericRequestPacket(Command command) {
    storeU16Le(buffer_.data() + 0, kMagic);
    storeU16Le(buffer_.data() + 2, 0);
    storeU16Le(buffer_.data() + 4, static_cast<std::uint16_t>(command));
    storeU16Le(buffer_.data() + 6, 0);
    storeU16Le(buffer_.data() + 8, static_cast<std::uint16_t>(kPacketHeaderSize));
}

GenericRequestPacket::~GenericRequestPacket() = default;

void GenericRequestPacket::setSequence(std::uint16_t sequence) {
    storeU16Le(buffer_.data() + 2, sequence);
}

void GenericRequestPacket::setParameter(std::uint16_t parameter) {
    storeU16Le(buffer_.data() + 6, parameter);
}

void GenericRequestPacket::setLength(std::uint16_t length) {
    storeU16Le(buffer_.data() + 8, length);
}

// Overwrites the start of the payload and sets the length to 16, so that finalize and wireSize
// include the four bytes.
void GenericRequestPacket::setPayloadU32(std::uint32_t value) {
    storeU32Le(payload(), value);
    setLength(static_cast<std::uint16_t>(kPacketHeaderSize + 4));
}

// Length 16 gives (16 - 12) / 2 = 2 body words, length 12 gives none, and an odd last byte is left
// out. Capping at the capacity keeps the sum inside the buffer.
void GenericRequestPacket::finalize() {
    const std::size_t covered = std::min<std::size_t>(length(), kCapacity);
    const std::size_t bodyWords =
        covered > kPacketHeaderSize ? (covered - kPacketHeaderSize) / 2 : 0;
    storeU16Le(buffer_.data() + kChecksumOffset, packetChecksum(buffer_.data(), bodyWords));
}

std::uint16_t GenericRequestPacket::magic() const {
    return loadU16Le(buffer_.data() + 0);
}
std::uint16_t GenericRequestPacket::sequence() const {
    return loadU16Le(buffer_.data() + 2);
}
Command GenericRequestPacket::command() const {
    return static_cast<Command>(loadU16Le(buffer_.data() + 4));
}
std::uint16_t GenericRequestPacket::parameter() const {
    return loadU16Le(buffer_.data() + 6);
}
std::uint16_t GenericRequestPacket::length() const {
    return loadU16Le(buffer_.data() + 8);
}
std::uint16_t GenericRequestPacket::checksum() const {
    return loadU16Le(buffer_.data() + kChecksumOffset);
}

std::size_t GenericRequestPacket::wireSize() const {
    return std::min<std::size_t>(length(), kCapacity);
}

}  // namespace orva20_sdk
