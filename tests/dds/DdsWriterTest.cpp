// A ROS topic writer seen by a reader declared as a ROS 2 node declares it (its own types, no
// type information, XCDR1, rviz2's QoS): the type names and the USER_DATA type hash match, and
// the bytes each sample carries equal CdrEncoder's for the same message. Runs inside a network
// namespace (see CMakeLists.txt).

#include <chrono>
#include <limits>

#include <gtest/gtest.h>

#include "RosReader.h"
#include "core/ros2/CdrEncoder.h"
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
