// A scan record encoded in one pass: the very bytes of the message toRosLaserScan makes, for
// every frame id length (the padding before the fields) and scan shape, with the offsets
// pointing at the parts a DDS sample reads; the bytes are rewritten in place from scan to scan.

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/LaserScan.h"
#include "core/ScanAssembly.h"
#include "core/ros2/CdrEncoder.h"
#include "core/ros2/EncodedLaserScan.h"
#include "core/ros2/ScanToRos.h"

using namespace ros2msg;

namespace {
LaserScan scanOf(size_t n, bool intensities) {
    LaserScan scan{};
    scan_assembly::setSweep(scan);
    for (size_t i = 0; i < n; ++i) {
        scan.ranges.push_back(i % 7 == 0 ? 0.0f : 0.002f * float(i));
        if (intensities) {
            scan.intensities.push_back(static_cast<uint8_t>(i * 37));
        }
    }
    if (n > 1) {
        scan.ranges[1] = std::numeric_limits<float>::infinity();
    }
    return scan;
}

float floatAt(const std::vector<uint8_t> &bytes, size_t offset) {
    float value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}
}  // namespace

TEST(EncodedLaserScanTest, BytesAndOffsetsAreThoseOfTheConvertedMessage) {
    const struct {
        size_t rays;
        bool intensities;
        DeviceFamily family;
        double period;
    } shapes[] = {{2304, true, Tavi, 1.0 / 30},
                  {2304, false, Tavi, 1.0 / 30},
                  {1536, false, Legacy, 0.04},
                  {1, true, Tavi, 0.1},
                  {0, false, Legacy, 0.0}};
    // Reused throughout, as a publisher reuses it: larger and smaller scans in turn.
    EncodedLaserScan e;
    for (const auto &shape : shapes) {
        for (const std::string frame : {"", "l", "la", "lase", "laser", "base_laser"}) {
            SCOPED_TRACE(std::to_string(shape.rays) + " rays, frame \"" + frame + "\"");
            const LaserScan scan = scanOf(shape.rays, shape.intensities);
            const Time stamp{1765800000, 123456789};
            encodeLaserScan(scan, shape.family, shape.period, stamp, frame, e);
            const LaserScanMessage m =
                toRosLaserScan(scan, shape.family, shape.period, stamp, frame);
            ASSERT_EQ(e.bytes, encodeLaserScan(m));

            EXPECT_EQ(e.stamp.sec, stamp.sec);
            EXPECT_EQ(e.stamp.nanosec, stamp.nanosec);
            EXPECT_STREQ(reinterpret_cast<const char *>(e.bytes.data() + e.frameId), frame.c_str());
            EXPECT_EQ(floatAt(e.bytes, e.fields), m.angleMin);
            EXPECT_EQ(floatAt(e.bytes, e.fields + 24), m.rangeMax);
            EXPECT_EQ(e.ranges % 4, 0u);
            ASSERT_EQ(e.rangeCount, m.ranges.size());
            ASSERT_EQ(e.intensityCount, m.intensities.size());
            if (shape.rays > 0) {
                EXPECT_EQ(floatAt(e.bytes, e.ranges), m.ranges[0]);
                EXPECT_EQ(floatAt(e.bytes, e.ranges + 4 * (shape.rays - 1)), m.ranges.back());
            }
            if (shape.intensities) {
                EXPECT_EQ(floatAt(e.bytes, e.intensities + 4 * (shape.rays - 1)),
                          m.intensities.back());
            }
        }
    }
}
