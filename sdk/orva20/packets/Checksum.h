#pragma once

#include <cstddef>
#include <cstdint>

namespace orva20_sdk {

// Offset of the checksum word and of the first body byte, common to all three packet kinds.
constexpr std::size_t kPacketHeaderSize = 12;
constexpr std::size_t kChecksumOffset = 10;

// The 16-bit wrapping sum of the little-endian header words at offsets 0, 2, 4, 6 and 8 plus
// `bodyWords` words from offset 12. The caller guarantees that 12 + 2 * bodyWords bytes are
// readable at `packet`.
std::uint16_t packetChecksum(const std::uint8_t *packet, std::size_t bodyWords);

}  // namespace orva20_sdk
