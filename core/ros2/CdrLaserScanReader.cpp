/*
 * Decodes a serialized LaserScan by moving one cursor, pos_, over the bytes after the
 * encapsulation header. read() picks the byte order from that header and then calls the field
 * readers in wire order; the first one that fails stores its reason and ends the chain. The
 * readers keep pos_ at or below size_, which lets size_ - pos_ stand for the bytes left without
 * wrapping.
 */
#include "core/ros2/CdrLaserScanReader.h"

#include <cstring>

#include "core/LaserScan.h"

namespace ros2msg {

namespace {

// Encapsulation kinds (the first two bytes, big-endian): plain CDR big- and little-endian.
constexpr uint16_t kCdrBigEndian = 0x0000;
constexpr uint16_t kCdrLittleEndian = 0x0001;

}  // namespace

bool CdrLaserScanReader::fail(const char *why) {
    why_ = why;
    return false;
}

bool CdrLaserScanReader::align(size_t n) {
    // Rounds up to a multiple of n: with n = 4, position 13 gives 16 / 4 * 4 = 16, and 16 stays
    // 16.
    const size_t padded = (pos_ + n - 1) / n * n;
    if (padded > size_) {
        return fail("the message ends early");
    }
    pos_ = padded;
    return true;
}

bool CdrLaserScanReader::u32(uint32_t &v) {
    // The alignment has to come first, since it moves pos_ and so changes how much remains.
    if (!align(4) || size_ - pos_ < 4) {
        return fail("the message ends early");
    }
    const uint8_t *p = body_ + pos_;
    v = bigEndian_ ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                   : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    pos_ += 4;
    return true;
}

bool CdrLaserScanReader::f32(float &v) {
    uint32_t bits = 0;
    if (!u32(bits)) {
        return false;
    }
    std::memcpy(&v, &bits, 4);
    return true;
}

bool CdrLaserScanReader::string(std::string &out) {
    uint32_t length = 0;  // with the closing zero
    if (!u32(length)) {
        return false;
    }
    // Compared with what remains rather than as pos_ + length, a sum that could wrap for a huge
    // length.
    if (length > size_ - pos_) {
        return fail("a string longer than the message");
    }
    const char *text = reinterpret_cast<const char *>(body_ + pos_);
    // The closing zero is dropped if it is there; a string without one is taken whole, and length
    // 0 gives an empty string.
    out.assign(text, length > 0 && text[length - 1] == '\0' ? length - 1 : length);
    pos_ += length;
    return true;
}

bool CdrLaserScanReader::floats(std::vector<float> &out) {
    uint32_t count = 0;
    if (!u32(count)) {
        return false;
    }
    // Dividing the remainder avoids count * 4, which can overflow 32 bits.
    if (count > (size_ - pos_) / 4) {
        return fail("a sequence longer than the message");
    }
    if (count > kMaxScanRays) {
        return fail("more than 65536 rays, more than any scan has");
    }
    out.resize(count);
    for (float &v : out) {
        // The result needs no check: the count was compared with the bytes left, and after the
        // count the cursor is already 4-aligned, so no padding comes in between.
        f32(v);
    }
    return true;
}

bool CdrLaserScanReader::read(const uint8_t *data, size_t size, LaserScanMessage &out) {
    why_.clear();
    if (size < 4) {
        return fail("too short for a serialized message");
    }
    const uint16_t kind = static_cast<uint16_t>(data[0] << 8 | data[1]);
    if (kind != kCdrLittleEndian && kind != kCdrBigEndian) {
        return fail("not in plain CDR");
    }
    bigEndian_ = kind == kCdrBigEndian;
    body_ = data + 4;
    size_ = size - 4;
    pos_ = 0;
    uint32_t sec = 0;
    if (!u32(sec) || !u32(out.stamp.nanosec)) {
        return false;
    }
    // The seconds are signed but read as raw bits: 0xFFFFFFFE becomes -2.
    out.stamp.sec = static_cast<int32_t>(sec);
    // On failure, out keeps the fields read so far, so a caller must not use it after false.
    return string(out.frameId) && f32(out.angleMin) && f32(out.angleMax) &&
           f32(out.angleIncrement) && f32(out.timeIncrement) && f32(out.scanTime) &&
           f32(out.rangeMin) && f32(out.rangeMax) && floats(out.ranges) && floats(out.intensities);
}

}  // namespace ros2msg
