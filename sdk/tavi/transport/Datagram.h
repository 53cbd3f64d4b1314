#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavi_sdk {

// Scan datagrams of the data channel, little-endian:
// 0 magic 0xABCD, 4 block index, 6 point count N, 8 timestamp, 12 CRC-16 (computed with the
// field zeroed), 16 N ranges (uint16), 16 + 2N N intensities (uint8). Total 16 + 3N bytes.
constexpr size_t kDatagramHeaderSize = 16;
constexpr uint16_t kDatagramMagic = 0xABCD;
constexpr size_t kDatagramCrcOffset = 12;

// N is one of 96, 144, 192, 288.
bool isValidPointCount(unsigned points);
// The datagram's length, magic, point count and CRC are right. Pure; does not modify data.
bool checkDatagram(const uint8_t *data, size_t size);
// CRC of a datagram as it is stored at offset 12 (computed with that field taken as 0).
uint16_t datagramCrc(const uint8_t *data, size_t size);
// Builds a datagram; `points` must be valid, `ranges` and `intensities` hold `points` values.
std::vector<uint8_t> encodeDatagram(uint8_t block, uint32_t timestamp, const uint16_t *ranges,
                                    const uint8_t *intensities, uint16_t points);

}  // namespace tavi_sdk
