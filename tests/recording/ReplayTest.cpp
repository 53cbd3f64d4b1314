// Scans recorded from each simulator through the device wrapper, replayed by the same
// family's simulator over its real protocol, arrive bit for bit as recorded (beyond range
// comes back as no return: ROS has one value for both); a recording of the other family is
// refused by name; another program's scans of a size the family cannot send are spread over
// one it can.

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GenericDevice.h"
#include "core/GenericDeviceInfo.h"
#include "core/recording/McapWriter.h"
#include "core/recording/RecordingReader.h"
#include "core/recording/ScanRecorder.h"
#include "core/ros2/CdrEncoder.h"
#include "core/ros2/MessageDefinitions.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/transport/NetworkLocation.h"
#include "tests/core/LoopbackDevices.h"
#include "tests/core/SimulatorPorts.h"
#include "tools/orva20_sim/Replay.h"
#include "tools/orva20_sim/Simulator.h"
#include "tools/tavi_sim/Replay.h"
#include "tools/tavi_sim/Simulator.h"

namespace {

// `replayed` as the scanner sent `recorded`, but for beyond range that comes back as no return.
bool sameScan(const LaserScan &replayed, const LaserScan &recorded) {
    // The recorded side is converted, not the replayed one, so an infinity that came back from the
    // replay would still count as a difference.
    std::vector<float> expected = recorded.ranges;
    for (float &r : expected) {
        // Only infinities change: {1.5, inf, 0} is expected back as {1.5, 0, 0}.
        r = std::isinf(r) ? 0.0f : r;
    }
    // The sizes are compared first, so memcmp never reads beyond the replayed samples. It compares
    // the bits of the 4-byte floats, which is stricter than ==: 0.0 and -0.0 would differ.
    return replayed.ranges.size() == expected.size() &&
           std::memcmp(replayed.ranges.data(), expected.data(), 4 * expected.size()) == 0 &&
           replayed.intensities == recorded.intensities &&
           replayed.angle_min == recorded.angle_min && replayed.angle_max == recorded.angle_max;
}

// The cast fixes the unit, as the system clock's own tick differs between platforms.
int64_t wallClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Records `count` scans from `device` as the command-line recorder does.
std::vector<LaserScan> record(GenericDevice &device, DeviceFamily family, const std::string &path,
                              int count) {
    recording::ScanRecorder recorder;
    // EXPECT and not ASSERT throughout this helper: the fatal form returns without a value, which
    // does not compile in a function that returns a vector. Callers therefore check the number of
    // scans themselves.
    EXPECT_TRUE(recorder.open(path, {})) << recorder.error();
    recording::ScannerIdentity identity;
    identity.known = true;
    identity.family = family;
    identity.model = device.info().displayName();
    // The index 0 demanded here is the scanner number that record() is given below.
    EXPECT_EQ(recorder.addScanner(identity), 0);
    std::vector<LaserScan> scans;
    // A failed read uses up a sequence number too, so it leaves a gap in the recording: with count
    // 6 and the third read failing, the numbers are 0, 1, 3, 4, 5, 6. The limit of 100 attempts
    // ends the loop with a short result when the device delivers nothing.
    for (uint64_t sequence = 0; scans.size() < static_cast<size_t>(count) && sequence < 100;
         ++sequence) {
        LaserScan scan{};
        if (!device.readLaserScan(scan)) {
            continue;
        }
        const int64_t now = wallClockNs();
        // One clock reading serves as both the time of receipt and the time of the first ray.
        EXPECT_TRUE(recorder.record(0, scan, sequence, now, now)) << recorder.error();
        scans.push_back(scan);
    }
    // Callers hand the path to a simulator's check right after this returns, so the file has to be
    // complete by now.
    EXPECT_TRUE(recorder.close());
    return scans;
}

// TempDir() ends with a path separator, so the name can be appended directly.
std::string tempPath(const std::string &name) {
    return ::testing::TempDir() + "quillon_replay_" + name;
}

TEST(Replay, NewerFamilyScansArriveAsRecorded) {
    const std::string path = tempPath("tavi.mcap");
    std::vector<LaserScan> recorded;
    {
        // The inner scope ends the live simulator and its client before the replay starts; only
        // the file and the scans in memory outlive it.
        tavi_sim::SimOptions options;
        // Port 0 lets the system pick a free one, which is why live.port() is read only after
        // start().
        options.port = 0;
        options.bootloaderPort = 0;
        options.scanFrequency = 30;
        tavi_sim::Simulator live(options);
        live.start();
        GenericDevice device(taviOnLoopback(live.port()));
        ASSERT_TRUE(device.open());
        recorded = record(device, Tavi, path, 6);
        device.close(false);
    }
    // An empty recording would leave the comparison loop below with nothing to check, and the test
    // would pass.
    ASSERT_EQ(recorded.size(), 6u);
    // check() answers with the reason for a refusal; an empty string means the file can be
    // replayed.
    ASSERT_EQ(tavi_sim::Replay::check(path), "");

    // Both ways of delivering scans must give the same result. Each turn builds its own simulator
    // and client, so neither continues where the other stopped.
    for (bool oob : {false, true}) {
        SCOPED_TRACE(oob ? "datagrams" : "notifications");
        tavi_sim::SimOptions options;
        options.port = 0;
        options.bootloaderPort = 0;
        options.oobEnabled = oob;
        options.oobTargetPort = freeUdpPort();
        options.pointsPerBlock = 96;  // the recording's size wins
        options.replayFile = path;
        tavi_sim::Simulator replay(options);
        replay.start();
        GenericDevice device(taviOnLoopback(replay.port()));
        ASSERT_TRUE(device.open());
        // Every client's stream starts at the first recorded scan.
        for (size_t i = 0; i < recorded.size(); ++i) {
            LaserScan scan{};
            ASSERT_TRUE(device.readLaserScan(scan)) << i;
            EXPECT_TRUE(sameScan(scan, recorded[i])) << "scan " << i;
        }
        device.close(false);
    }
}

TEST(Replay, OlderFamilyScansArriveAsRecordedInALoop) {
    const std::string path = tempPath("orva20.mcap");
    std::vector<LaserScan> recorded;
    {
        orva20_sim::SimulatorConfig config;
        config.bindAddress = "127.0.0.1";
        config.commandPort = 0;
        config.peerAddress = "127.0.0.1";
        // The data port is chosen before either side exists because both need it: the simulator
        // sends there and the client listens there.
        config.dataPort = freeUdpPort();
        config.pointsPerPacket = 32;
        config.scanRate = 20.0;
        orva20_sim::Simulator live(config);
        live.start();
        GenericDevice device(legacyOnLoopback(config.dataPort));
        ASSERT_TRUE(device.open());
        recorded = record(device, Legacy, path, 5);
        device.close(false);
    }
    ASSERT_EQ(recorded.size(), 5u);
    ASSERT_EQ(orva20_sim::Replay::check(path), "");

    orva20_sim::SimulatorConfig config;
    config.bindAddress = "127.0.0.1";
    config.commandPort = 0;
    config.peerAddress = "127.0.0.1";
    config.dataPort = freeUdpPort();
    config.replayFile = path;
    // The recording has 5 scans and the test reads 11, so without the loop it would run out.
    config.replayLoop = true;
    orva20_sim::Simulator replay(config);
    replay.start();
    GenericDevice device(legacyOnLoopback(config.dataPort));
    ASSERT_TRUE(device.open());
    // The older family streams without being asked: the client joins somewhere in the loop.
    LaserScan scan{};
    ASSERT_TRUE(device.readLaserScan(scan));
    // The size stands for "not found", as no valid index reaches it.
    size_t at = recorded.size();
    for (size_t i = 0; i < recorded.size(); ++i) {
        if (sameScan(scan, recorded[i])) {
            at = i;
        }
    }
    ASSERT_LT(at, recorded.size()) << "the first scan received is none of the recorded ones";
    // Two full laps from the scan found, so the step from the last scan back to the first is
    // crossed twice. With at = 3 the expected indexes run 4, 0, 1, 2, 3 and again; a dropped or
    // repeated scan would shift all that follow.
    for (size_t i = 1; i <= 2 * recorded.size(); ++i) {
        ASSERT_TRUE(device.readLaserScan(scan)) << i;
        EXPECT_TRUE(sameScan(scan, recorded[(at + i) % recorded.size()])) << "scan " << i;
    }
    device.close(false);
}

TEST(Replay, EachSimulatorRefusesTheOtherFamilyByName) {
    for (DeviceFamily family : {Legacy, Tavi}) {
        const std::string path = tempPath("family.mcap");
        recording::ScanRecorder recorder;
        ASSERT_TRUE(recorder.open(path, {}));
        recording::ScannerIdentity identity;
        identity.known = true;
        identity.family = family;
        ASSERT_EQ(recorder.addScanner(identity), 0);
        LaserScan scan{};
        scan.ranges.assign(768, 1.0f);  // 8 x 96 and 24 x 32: either family could send it
        ASSERT_TRUE(recorder.record(0, scan, 0, 1, 1));
        ASSERT_TRUE(recorder.close());
        // Both simulators judge the same file, so the recorded family alone decides which one
        // refuses.
        const std::string byTavi = tavi_sim::Replay::check(path);
        const std::string byLegacy = orva20_sim::Replay::check(path);
        if (family == Legacy) {
            EXPECT_NE(byTavi.find("older family (ORVA-20), and this simulator replays the newer "
                                  "family (TAVI): use quillon-orva20-sim --replay"),
                      std::string::npos)
                << byTavi;
            // Acceptance here shows that the scan itself is fit for replay and that the other
            // refusal is about the family.
            EXPECT_EQ(byLegacy, "");
        } else {
            EXPECT_NE(byLegacy.find("use quillon-tavi-sim --replay"), std::string::npos)
                << byLegacy;
            EXPECT_EQ(byTavi, "");
        }
    }
}

// Another program's recording: 1081 rays over 270 degrees, on the second of two LaserScan
// topics, served by the newer family as 8 blocks of 144 points.
TEST(Replay, AnotherScannersRecordingIsSpreadOverWhatTheFamilySends) {
    const std::string path = tempPath("other.mcap");
    // Written with the plain MCAP writer instead of ScanRecorder, so no scanner identity is
    // supplied.
    mcap::McapWriter writer;
    ASSERT_TRUE(writer.open(path, {}));
    const uint16_t schema =
        writer.addSchema(ros2msg::kLaserScanName, "ros2msg", ros2msg::kLaserScanDefinition);
    // Both channels share one schema, so the type cannot tell them apart. "/other" comes first in
    // the file, and a replay that took the first LaserScan topic would pick the wrong one.
    const uint16_t other = writer.addChannel(schema, "/other", "cdr");
    const uint16_t wanted = writer.addChannel(schema, "/lidar/scan", "cdr");
    ros2msg::LaserScanMessage m;
    m.angleMin = -2.35619449f;
    m.angleIncrement = 0.00436332313f;
    // 1081 rays have 1080 gaps of a quarter degree, which makes 270 degrees.
    m.angleMax = m.angleMin + 1080 * m.angleIncrement;
    m.rangeMin = 0.05f;
    m.rangeMax = 25.0f;
    for (int i = 0; i < 1081; ++i) {
        // Apart from every 50th ray, each distance is unique and 1 cm from its neighbour's, so a
        // value tells which ray it came from. The largest is 11.8 m at ray 1080, within rangeMax.
        m.ranges.push_back(i % 50 == 0 ? std::numeric_limits<float>::infinity() : 1.0f + 0.01f * i);
        m.intensities.push_back(static_cast<float>(i % 300));  // beyond 255: clamped
    }
    for (uint64_t k = 0; k < 3; ++k) {
        const auto bytes = ros2msg::encodeLaserScan(m);
        // Eight bytes are too few for a LaserScan, so reading this topic could not produce the
        // expected ranges.
        const std::vector<uint8_t> nothing(8, 0);
        ASSERT_TRUE(writer.writeMessage(other, 0, k * 50000000, 0, nothing.data(), nothing.size()));
        ASSERT_TRUE(writer.writeMessage(wanted, 0, k * 50000000, 0, bytes.data(), bytes.size()));
    }
    ASSERT_TRUE(writer.close());
    ASSERT_EQ(tavi_sim::Replay::check(path, "/lidar/scan"), "");

    tavi_sim::SimOptions options;
    options.port = 0;
    options.bootloaderPort = 0;
    options.replayFile = path;
    options.replayTopic = "/lidar/scan";
    tavi_sim::Simulator replay(options);
    replay.start();
    GenericDevice device(taviOnLoopback(replay.port()));
    ASSERT_TRUE(device.open());
    LaserScan scan{};
    ASSERT_TRUE(device.readLaserScan(scan));
    ASSERT_EQ(scan.ranges.size(), 1152u);
    ASSERT_EQ(scan.intensities.size(), 1152u);
    for (size_t i = 0; i < scan.ranges.size(); ++i) {
        // Multiplying before the integer division keeps the fraction until the end. i = 16 and i =
        // 17 both give ray 15, and the last, i = 1151, gives ray 1080. The step is below one ray,
        // so none is skipped and 71 appear twice.
        const size_t from = i * 1081 / 1152;
        const float expected = from % 50 == 0 ? 0.0f : 1.0f + 0.01f * static_cast<float>(from);
        // Rounding to 2 mm steps is off by at most 1 mm; the remaining 0.1 mm leaves room for
        // float error.
        ASSERT_NEAR(scan.ranges[i], expected, 0.0011) << i;  // the family's 2 mm steps
        // Ray 280 is clamped to 255, while ray 300 starts again at 0.
        ASSERT_EQ(scan.intensities[i], std::min<size_t>(from % 300, 255)) << i;
    }
    device.close(false);
}

}  // namespace
