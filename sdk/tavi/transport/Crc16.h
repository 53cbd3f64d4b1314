#pragma once

#include <cstddef>
#include <cstdint>

namespace tavi_sdk {

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial value 0xFFFF, not reflected, no final XOR.
// Protects frame bodies and datagrams. Pass a previous result as `crc` to continue a sum.
uint16_t crc16(const uint8_t *data, size_t size, uint16_t crc = 0xFFFF);
inline uint16_t crc16(const char *data, size_t size, uint16_t crc = 0xFFFF) {
    return crc16(reinterpret_cast<const uint8_t *>(data), size, crc);
}

}  // namespace tavi_sdk
