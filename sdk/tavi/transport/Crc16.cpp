/*
 * Computes a CRC-16 with one table lookup per input byte; the 256-entry table is built at compile
 * time.
 */
#include "sdk/tavi/transport/Crc16.h"

#include <array>

namespace tavi_sdk {
namespace {

constexpr std::array<uint16_t, 256> makeTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
        }
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = makeTable();

}  // namespace

uint16_t crc16(const uint8_t *data, size_t size, uint16_t crc) {
    for (size_t i = 0; i < size; ++i) {
        // The sum's top byte, mixed with the input byte, picks the entry that replaces eight shift
        // steps. With size 0, crc comes back unchanged.
        crc = static_cast<uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ data[i]) & 0xFF]);
    }
    return crc;
}

}  // namespace tavi_sdk
