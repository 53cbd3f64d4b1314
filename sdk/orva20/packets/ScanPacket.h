#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/orva20/packets/ReceiveBuffer.h"

namespace orva20_sdk {

// One unsolicited block of range readings in a fixed 256-byte receive buffer: magic 0xFFFF,
// block index (0..23), point count N (0..64), two fields the host only sums, checksum, then N
// u16 range codes. The transport records how many bytes arrived.
class ScanPacket : public ReceiveBuffer<256> {
public:
    static constexpr std::uint16_t kMagic = 0xFFFF;
    static constexpr std::uint8_t kMaxBlockIndex = 23;
    static constexpr std::uint8_t kMaxPointCount = 64;
    static constexpr int kBlocksPerScan = 24;

    // In this order: complete header received, magic, block index <= 23, point count <= 64,
    // all N range codes received, stored checksum equal to the sum over header and N codes.
    bool isValid() const;

    std::uint16_t magic() const;
    std::uint8_t blockIndex() const { return buffer_[2]; }
    std::uint8_t pointCount() const { return buffer_[3]; }
    std::uint16_t checksum() const;
    // The u16 at byte 12 + 2 * i; i must be below pointCount() of a valid packet.
    std::uint16_t rangeCode(std::size_t i) const;
};

}  // namespace orva20_sdk
