// A ROS topic writer seen by a reader declared as a ROS 2 node declares it (its own types, no
// type information, XCDR1, rviz2's QoS): the type names and the USER_DATA type hash match, and
// the bytes each sample carries equal CdrEncoder's for the same message. Runs inside a network
// namespace (see CMakeLists.txt).

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "RosReader.h"
#include "core/LaserScan.h"
#include "core/ros2/CdrEncoder.h"
#include "core/ros2/EncodedLaserScan.h"
#include "dds/DdsParticipant.h"
#include "dds/RosTopicWriter.h"

using namespace std::chrono_literals;
using namespace ros2msg;

namespace {
constexpr uint32_t kDomain = 17;
constexpr auto kDeadline = 20s;

LaserScanMessage scanMessage(bool intensities) {
    LaserScanMessage m;
    m.stamp = {1765800000, 42};
    m.frameId = "base_laser";
    m.angleMin = -2.35619449f;
    m.angleIncrement = 0.00306796f;
    m.angleMax = m.angleMin + 1535 * m.angleIncrement;
    m.timeIncrement = 1.5e-5f;
    m.scanTime = 1.0f / 30;
    m.rangeMin = 0.002f;
    m.rangeMax = 30.0f;
    for (int i = 0; i < 1536; ++i) {
        m.ranges.push_back(i % 10 == 0 ? std::numeric_limits<float>::infinity() : 0.002f * i);
        if (intensities) {
            m.intensities.push_back(float(i % 256));
        }
    }
    return m;
}
LaserScan scanRecord(bool intensities) {
    LaserScan scan{-2.35619449f, 2.35619449f, 0.0f, 30.0f, {}, {}};
    for (int i = 0; i < 2304; ++i) {
        scan.ranges.push_back(i % 10 == 0 ? 0.0f : 0.002f * i);
        if (intensities) {
            scan.intensities.push_back(static_cast<uint8_t>(i));
        }
    }
    return scan;
}
// The payload as CdrEncoder makes it: XCDR1 lets the writer pad a payload to a multiple of
// four bytes, saying how many bytes it added in the last two bits of the encapsulation options
// (Cyclone DDS does so for a PointCloud2, which ends with a bool).
std::vector<uint8_t> unpadded(std::vector<uint8_t> bytes) {
    if (bytes.size() >= 4) {
        const size_t padding = bytes[3] & 3u;
        bytes[3] &= static_cast<uint8_t>(~3u);
        bytes.resize(bytes.size() - std::min(padding, bytes.size() - 4));
    }
    return bytes;
}
}  // namespace

TEST(DdsWriterTest, ReaderWithRosTypesGetsOurBytesNameAndTypeHash) {
    DdsParticipant participant(kDomain);
    // The default writer serves rviz2 (reliable) and SensorDataQoS (best effort) readers; a
    // best-effort writer, for lossy links, serves best-effort readers only.
    const struct {
        bool writerReliable, readerReliable;
        const char *topic;
    } cases[] = {{true, true, "/scan"}, {true, false, "/scan2"}, {false, false, "/lossy/scan"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.topic);
        RosTopicWriter writer(participant, c.topic, RosTopicWriter::Type::LaserScan,
                              RosQos{c.writerReliable, 5});
        RosReader reader(kDomain, c.topic, RosReader::Type::LaserScan, c.readerReliable);
        ASSERT_TRUE(reader.waitForWriter(kDeadline));
        EXPECT_EQ(reader.writerTypeName(), "sensor_msgs::msg::dds_::LaserScan_");
        EXPECT_EQ(
            reader.writerUserData(),
            "typehash=RIHS01_64c191398013af96509d518dac71d5164f9382553fce5c1f8cca5be7924bd828;");
        for (const bool intensities : {true, false}) {
            const LaserScanMessage m = scanMessage(intensities);
            ASSERT_TRUE(writer.write(m));
            EXPECT_EQ(reader.take(kDeadline), encodeLaserScan(m)) << intensities;
            // A scan record encoded once: the sample points into its bytes.
            EncodedLaserScan encoded;
            encodeLaserScan(scanRecord(intensities), Tavi, 1.0 / 30, m.stamp, m.frameId, encoded);
            ASSERT_TRUE(writer.write(encoded));
            EXPECT_EQ(reader.take(kDeadline), encoded.bytes) << intensities;
        }
    }
}

TEST(DdsWriterTest, DiagnosticArray) {
    DdsParticipant participant(kDomain);
    RosTopicWriter writer(participant, "/diagnostics", RosTopicWriter::Type::DiagnosticArray,
                          RosQos{});
    RosReader reader(kDomain, "/diagnostics", RosReader::Type::DiagnosticArray);
    ASSERT_TRUE(reader.waitForWriter(kDeadline));
    EXPECT_EQ(reader.writerTypeName(), "diagnostic_msgs::msg::dds_::DiagnosticArray_");
    EXPECT_EQ(reader.writerUserData(),
              "typehash=RIHS01_5a8a36efb05fb25070fa0fb3810290c0e6cd4862b54a8fb975a1ee8dc55a333e;");
    DiagnosticArrayMessage m;
    m.stamp = {1765800001, 7};
    m.status.push_back({DiagnosticStatus::kWarn,
                        "quillon: TAVI Simulator",
                        "blocks lost",
                        "SIM-000001",
                        {{"model", "TAVI-S1"}, {"blocks lost", "3"}}});
    m.status.push_back({DiagnosticStatus::kStale, "quillon: ORVA-20C", "gone", "X", {}});
    ASSERT_TRUE(writer.write(m));
    EXPECT_EQ(reader.take(kDeadline), encodeDiagnosticArray(m));
}

// /tf_static as ROS 2's static transform publisher has it: a reader that subscribes after the
// one message was written (tf2's static listener, TRANSIENT_LOCAL) still gets it, with our
// bytes; and the merged cloud.
TEST(DdsWriterTest, StaticTransformsReachALateReaderAndPointCloud) {
    DdsParticipant participant(kDomain);
    RosTopicWriter tf(participant, "/tf_static", RosTopicWriter::Type::TfMessage,
                      RosQos::staticTransforms());
    TfMessage transforms;
    transforms.transforms.push_back({{1765800002, 9},
                                     "base_link",
                                     "front_laser",
                                     0.35,
                                     0.25,
                                     0.1,
                                     0,
                                     0,
                                     0.38268343236508978,
                                     0.92387953251128674});
    transforms.transforms.push_back(
        {{1765800002, 9}, "base_link", "rear", -0.35, -0.25, 0.1, 1, 0, 0, 0});
    ASSERT_TRUE(tf.write(transforms));
    RosReader late(kDomain, "/tf_static", RosReader::Type::TfMessage, true, true);
    ASSERT_TRUE(late.waitForWriter(kDeadline));
    EXPECT_EQ(late.writerTypeName(), "tf2_msgs::msg::dds_::TFMessage_");
    EXPECT_EQ(late.writerUserData(),
              "typehash=RIHS01_e369d0f05a23ae52508854b66f6aa0437f3449d652e8cbf22d5abe85d020f087;");
    EXPECT_EQ(late.take(kDeadline), encodeTfMessage(transforms));

    RosTopicWriter cloud(participant, "/points", RosTopicWriter::Type::PointCloud2, RosQos{});
    RosReader reader(kDomain, "/points", RosReader::Type::PointCloud2);
    ASSERT_TRUE(reader.waitForWriter(kDeadline));
    EXPECT_EQ(reader.writerUserData(),
              "typehash=RIHS01_9198cabf7da3796ae6fe19c4cb3bdd3525492988c70522628af5daa124bae2b5;");
    PointCloud2Message m;
    m.stamp = {1765800003, 11};
    m.frameId = "base_link";
    m.width = 2;
    m.fields = {{"x", 0, PointField::kFloat32, 1}, {"y", 4, PointField::kFloat32, 1}};
    m.pointStep = 8;
    m.rowStep = 16;
    m.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(cloud.write(m));
    EXPECT_EQ(unpadded(reader.take(kDeadline)), encodePointCloud2(m));
}
