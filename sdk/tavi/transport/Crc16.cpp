#include "sdk/tavi/transport/Crc16.h"

#include <array>

namespace tavi_sdk {
namespace {

// Slicing by eight: kTables[k][b] is what byte b followed by k zero bytes adds to the sum, so
// eight bytes cost eight look-ups and no shift chain. A scan block's frame body is about
// 1.6 KB, checked once per block on the I/O thread.
using Tables = std::array<std::array<uint16_t, 256>, 8>;

constexpr Tables makeTables() {
    Tables tables{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
        }
        tables[0][i] = crc;
    }
    for (size_t k = 1; k < tables.size(); ++k) {
        for (unsigned i = 0; i < 256; ++i) {
            const uint16_t previous = tables[k - 1][i];
            tables[k][i] =
                static_cast<uint16_t>((previous << 8) ^ tables[0][(previous >> 8) & 0xFF]);
        }
    }
    return tables;
}

constexpr Tables kTables = makeTables();

}  // namespace

uint16_t crc16(const uint8_t *data, size_t size, uint16_t crc) {
    const auto &t = kTables;
    for (; size >= 8; data += 8, size -= 8) {
        // The sum's two bytes meet the first two data bytes; the other six enter as they are.
        crc = static_cast<uint16_t>(t[7][data[0] ^ (crc >> 8)] ^ t[6][data[1] ^ (crc & 0xFF)] ^
                                    t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]] ^ t[2][data[5]] ^
                                    t[1][data[6]] ^ t[0][data[7]]);
    }
    for (; size > 0; ++data, --size) {
        crc = static_cast<uint16_t>((crc << 8) ^ t[0][((crc >> 8) ^ *data) & 0xFF]);
    }
    return crc;
}

}  // namespace tavi_sdk
