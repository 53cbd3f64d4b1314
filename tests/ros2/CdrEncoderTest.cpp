// The CDR layout by hand for small messages: alignment counted after the encapsulation header,
// string lengths with their zero byte, padding after an odd-sized string and after the status
// level byte. (The reference encoding test checks whole messages against another encoder.)

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/ros2/CdrEncoder.h"

using namespace ros2msg;

TEST(CdrEncoderTest, LaserScanLayout) {
    LaserScanMessage m;
    m.stamp = {0x01020304, 5};
    m.frameId = "ab";
    m.angleMin = 1.0f;  // 0x3f800000
    m.ranges = {std::numeric_limits<float>::infinity()};
    const std::vector<uint8_t> expected = {
        0x00, 0x01, 0x00, 0x00,                          // encapsulation: CDR little-endian
        0x04, 0x03, 0x02, 0x01, 0x05, 0x00, 0x00, 0x00,  // stamp
        0x03, 0x00, 0x00, 0x00, 'a',  'b',  0x00, 0x00,  // "ab", zero byte, one byte padding
        0x00, 0x00, 0x80, 0x3f,                          // angle_min
        0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0,
        0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0,  // six floats
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x7f,              // ranges: one +Inf
        0x00, 0x00, 0x00, 0x00,                                      // intensities: none
    };
    EXPECT_EQ(encodeLaserScan(m), expected);
}

TEST(CdrEncoderTest, DiagnosticArrayLayout) {
    DiagnosticArrayMessage m;
    m.frameId = "";
    m.status.push_back({DiagnosticStatus::kWarn, "n", "", "id", {{"k", "vv"}}});
    const std::vector<uint8_t> expected = {
        0x00, 0x01, 0x00, 0x00,                          // encapsulation
        0,    0,    0,    0,    0,    0,    0,    0,     // stamp
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // "" is its zero byte, then padding
        0x01, 0x00, 0x00, 0x00,                          // one status
        0x01, 0x00, 0x00, 0x00,                          // level WARN, padding
        0x02, 0x00, 0x00, 0x00, 'n',  0x00, 0x00, 0x00,  // name
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // message ""
        0x03, 0x00, 0x00, 0x00, 'i',  'd',  0x00, 0x00,  // hardware_id
        0x01, 0x00, 0x00, 0x00,                          // one value
        0x02, 0x00, 0x00, 0x00, 'k',  0x00, 0x00, 0x00,  // key
        0x03, 0x00, 0x00, 0x00, 'v',  'v',  0x00,        // value
    };
    EXPECT_EQ(encodeDiagnosticArray(m), expected);
}
