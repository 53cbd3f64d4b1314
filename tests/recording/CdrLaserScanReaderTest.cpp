// The LaserScan decoder reads what the encoder writes, in both byte orders, and refuses every
// cut and every length that points past the message without reading or allocating beyond it.

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/ros2/CdrEncoder.h"
#include "core/ros2/CdrLaserScanReader.h"

namespace {

ros2msg::LaserScanMessage sample(bool intensities) {
    ros2msg::LaserScanMessage m;
    m.stamp = {1765800000, 123456789};
    m.frameId = "base_laser";  // 10 characters: the floats after it need padding
    m.angleMin = -2.0f;
    m.angleMax = 2.0f;
    m.angleIncrement = 0.5f;
    m.timeIncrement = 1e-5f;
    m.scanTime = 0.0333f;
    m.rangeMin = 0.002f;
    m.rangeMax = 30.0f;
    m.ranges = {1.0f, std::numeric_limits<float>::infinity(), 2.5f, 0.75f, 3.0f, 4.0f, 5.0f, 6.0f,
                7.0f};
    if (intensities) {
        m.intensities.assign(9, 42.0f);
    }
    return m;
}

bool same(const ros2msg::LaserScanMessage &a, const ros2msg::LaserScanMessage &b) {
    return a.stamp.sec == b.stamp.sec && a.stamp.nanosec == b.stamp.nanosec &&
           a.frameId == b.frameId && a.angleMin == b.angleMin && a.angleMax == b.angleMax &&
           a.angleIncrement == b.angleIncrement && a.timeIncrement == b.timeIncrement &&
           a.scanTime == b.scanTime && a.rangeMin == b.rangeMin && a.rangeMax == b.rangeMax &&
           a.ranges == b.ranges && a.intensities == b.intensities;
}

// The same message in big-endian CDR: every aligned 4-byte field swapped.
std::vector<uint8_t> bigEndian(std::vector<uint8_t> bytes) {
    bytes[1] = 0x00;
    for (size_t i = 4; i + 4 <= bytes.size(); i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
    return bytes;
}

TEST(CdrLaserScanReader, ReadsBothByteOrdersAndRefusesEveryCut) {
    ros2msg::CdrLaserScanReader reader;
    for (const bool intensities : {true, false}) {
        const ros2msg::LaserScanMessage sent = sample(intensities);
        const std::vector<uint8_t> little = ros2msg::encodeLaserScan(sent);
        ros2msg::LaserScanMessage read;
        ASSERT_TRUE(reader.read(little.data(), little.size(), read)) << reader.why();
        EXPECT_TRUE(same(read, sent));
        // The frame id's bytes are not swapped: they are whole words here only by chance, so
        // swap them back after the conversion.
        std::vector<uint8_t> big = bigEndian(little);
        std::memcpy(big.data() + 16, little.data() + 16, 12);  // "base_laser\0" and padding
        ASSERT_TRUE(reader.read(big.data(), big.size(), read)) << reader.why();
        EXPECT_TRUE(same(read, sent));
        for (size_t cut = 0; cut < little.size(); ++cut) {
            // Even without intensities their count is the last field: every cut lacks something.
            EXPECT_FALSE(reader.read(little.data(), cut, read)) << "cut at " << cut;
        }
    }
}

TEST(CdrLaserScanReader, RefusesLengthsBeyondTheMessage) {
    const std::vector<uint8_t> good = ros2msg::encodeLaserScan(sample(true));
    const size_t frameLength = 12;                   // after stamp
    const size_t rangesCount = 4 + 8 + 4 + 12 + 28;  // header, stamp, length, text+pad, 7 floats
    const struct {
        const char *name;
        size_t at;
        uint32_t value;
        const char *why;
    } cases[] = {
        {"frame id", frameLength, 0xFFFFFFF0u, "a string longer than the message"},
        {"ranges", rangesCount, 0x40000000u, "a sequence longer than the message"},
        {"ranges by one", rangesCount, 9 + 9 + 2, "a sequence longer than the message"},
    };
    ros2msg::CdrLaserScanReader reader;
    for (const auto &c : cases) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + c.at, &c.value, 4);
        ros2msg::LaserScanMessage read;
        EXPECT_FALSE(reader.read(bytes.data(), bytes.size(), read)) << c.name;
        EXPECT_EQ(reader.why(), c.why) << c.name;
    }
    const uint8_t xcdr2[] = {0x00, 0x07, 0, 0, 0, 0, 0, 0};
    ros2msg::LaserScanMessage read;
    EXPECT_FALSE(reader.read(xcdr2, sizeof xcdr2, read));
    EXPECT_EQ(reader.why(), "not in plain CDR");
}

}  // namespace
