/*
 * Validates a received scan block and reads its range codes. isValid() holds the point count
 * against the bytes received before summing them, and rangeCode() relies on that, since it checks
 * no index itself.
 */
#include "sdk/orva20/packets/ScanPacket.h"

#include "sdk/orva20/packets/ByteOrder.h"
#include "sdk/orva20/packets/Checksum.h"

namespace orva20_sdk {

bool ScanPacket::isValid() const {
    if (receivedSize_ < kPacketHeaderSize || receivedSize_ > kCapacity) {
        return false;
    }
    if (magic() != kMagic || blockIndex() > kMaxBlockIndex || pointCount() > kMaxPointCount) {
        return false;
    }
    const std::size_t points = pointCount();
    // 64 points need 12 + 128 = 140 bytes; bytes received after the last code are accepted but not
    // summed.
    if (kPacketHeaderSize + 2 * points > receivedSize_) {
        return false;
    }
    return checksum() == packetChecksum(buffer_.data(), points);
}

std::uint16_t ScanPacket::magic() const {
    return loadU16Le(buffer_.data());
}
std::uint16_t ScanPacket::checksum() const {
    return loadU16Le(buffer_.data() + kChecksumOffset);
}

std::uint16_t ScanPacket::rangeCode(std::size_t i) const {
    return loadU16Le(buffer_.data() + kPacketHeaderSize + 2 * i);
}

}  // namespace orva20_sdk
