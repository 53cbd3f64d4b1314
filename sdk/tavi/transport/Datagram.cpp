/*
 * Builds and checks scan datagrams. The encoder and the checker share datagramCrc, which takes the
 * checksum field as zero, so both get the same sum whether or not that field is filled in.
 * Multi-byte fields are put together from single bytes, which makes the result independent of host
 * byte order and alignment.
 */
#include "sdk/tavi/transport/Datagram.h"

#include "sdk/tavi/transport/Crc16.h"

namespace tavi_sdk {
namespace {

uint16_t readU16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void writeU16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

bool isValidPointCount(unsigned points) {
    return points == 96 || points == 144 || points == 192 || points == 288;
}

uint16_t datagramCrc(const uint8_t *data, size_t size) {
    static const uint8_t kZero[2] = {0, 0};
    uint16_t crc = crc16(data, kDatagramCrcOffset);
    crc = crc16(kZero, 2, crc);
    // Needs size to be at least 14, as the subtraction is unsigned; checkDatagram has already
    // asked for 16.
    return crc16(data + kDatagramCrcOffset + 2, size - kDatagramCrcOffset - 2, crc);
}

bool checkDatagram(const uint8_t *data, size_t size) {
    if (size < kDatagramHeaderSize || readU16(data) != kDatagramMagic) {
        return false;
    }
    const unsigned points = readU16(data + 6);
    // The size must match exactly: 96 points need 16 + 288 = 304 bytes.
    if (!isValidPointCount(points) || size != kDatagramHeaderSize + 3 * size_t(points)) {
        return false;
    }
    return datagramCrc(data, size) == readU16(data + kDatagramCrcOffset);
}

std::vector<uint8_t> encodeDatagram(uint8_t block, uint32_t timestamp, const uint16_t *ranges,
                                    const uint8_t *intensities, uint16_t points) {
    std::vector<uint8_t> out(kDatagramHeaderSize + 3 * size_t(points), 0);
    uint8_t *p = out.data();
    writeU16(p, kDatagramMagic);
    p[4] = block;
    writeU16(p + 6, points);
    writeU16(p + 8, static_cast<uint16_t>(timestamp));
    writeU16(p + 10, static_cast<uint16_t>(timestamp >> 16));
    for (size_t i = 0; i < points; ++i) {
        writeU16(p + kDatagramHeaderSize + 2 * i, ranges[i]);
        p[kDatagramHeaderSize + 2 * size_t(points) + i] = intensities[i];
    }
    // Goes last because the sum covers the other fields and both arrays.
    writeU16(p + kDatagramCrcOffset, datagramCrc(p, out.size()));
    return out;
}

}  // namespace tavi_sdk
