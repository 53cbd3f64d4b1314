// Scans recorded from each simulator through the device wrapper, replayed by the same
// family's simulator over its real protocol, arrive bit for bit as recorded; a recording of
// the other family is refused by name.

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GenericDevice.h"
#include "core/GenericDeviceInfo.h"
#include "core/recording/RecordingReader.h"
#include "core/recording/RecordingWriter.h"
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

using Clock = std::chrono::steady_clock;

bool sameScan(const LaserScan &a, const LaserScan &b) {
    return a.ranges.size() == b.ranges.size() &&
           std::memcmp(a.ranges.data(), b.ranges.data(), 4 * a.ranges.size()) == 0 &&
           a.intensities == b.intensities && a.angle_min == b.angle_min &&
           a.angle_max == b.angle_max;
}

// Records `count` scans from `device` as the command-line recorder does.
std::vector<LaserScan> record(GenericDevice &device, DeviceFamily family, const std::string &path,
                              int count) {
    recording::RecordingWriter writer;
    recording::RecordingHeader header;
    header.family = family;
    header.deviceName = device.info().displayName();
    EXPECT_TRUE(writer.open(path, header)) << writer.error();
    std::vector<LaserScan> scans;
    const auto start = Clock::now();
    for (uint64_t sequence = 0; scans.size() < static_cast<size_t>(count) && sequence < 100;
         ++sequence) {
        recording::RecordedScan scan;
        if (!device.readLaserScan(scan.scan)) {
            continue;
        }
        scan.sequence = sequence;
        scan.arrivalUs =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        EXPECT_TRUE(writer.write(scan)) << writer.error();
        scans.push_back(scan.scan);
    }
    EXPECT_TRUE(writer.close(0));
    return scans;
}

std::string tempPath(const std::string &name) {
    return ::testing::TempDir() + "quillon_replay_" + name;
}

TEST(Replay, NewerFamilyScansArriveAsRecorded) {
    const std::string path = tempPath("tavi.qrec");
    std::vector<LaserScan> recorded;
    {
        tavi_sim::SimOptions options;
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
    ASSERT_EQ(recorded.size(), 6u);
    ASSERT_EQ(tavi_sim::Replay::check(path), "");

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
    const std::string path = tempPath("orva20.qrec");
    std::vector<LaserScan> recorded;
    {
        orva20_sim::SimulatorConfig config;
        config.bindAddress = "127.0.0.1";
        config.commandPort = 0;
        config.peerAddress = "127.0.0.1";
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
    config.replayLoop = true;
    orva20_sim::Simulator replay(config);
    replay.start();
    GenericDevice device(legacyOnLoopback(config.dataPort));
    ASSERT_TRUE(device.open());
    // The older family streams without being asked: the client joins somewhere in the loop.
    LaserScan scan{};
    ASSERT_TRUE(device.readLaserScan(scan));
    size_t at = recorded.size();
    for (size_t i = 0; i < recorded.size(); ++i) {
        if (sameScan(scan, recorded[i])) {
            at = i;
        }
    }
    ASSERT_LT(at, recorded.size()) << "the first scan received is none of the recorded ones";
    for (size_t i = 1; i <= 2 * recorded.size(); ++i) {
        ASSERT_TRUE(device.readLaserScan(scan)) << i;
        EXPECT_TRUE(sameScan(scan, recorded[(at + i) % recorded.size()])) << "scan " << i;
    }
    device.close(false);
}

TEST(Replay, EachSimulatorRefusesTheOtherFamilyByName) {
    for (DeviceFamily family : {Legacy, Tavi}) {
        const std::string path = tempPath("family.qrec");
        recording::RecordingWriter writer;
        recording::RecordingHeader header;
        header.family = family;
        ASSERT_TRUE(writer.open(path, header));
        recording::RecordedScan scan;
        scan.scan.ranges.assign(768, 1.0f);  // 8 x 96 and 24 x 32: either family could send it
        ASSERT_TRUE(writer.write(scan));
        ASSERT_TRUE(writer.close(0));
        const std::string byTavi = tavi_sim::Replay::check(path);
        const std::string byLegacy = orva20_sim::Replay::check(path);
        if (family == Legacy) {
            EXPECT_NE(byTavi.find("older family (ORVA-20), and this simulator replays the newer "
                                  "family (TAVI): use quillon-orva20-sim --replay"),
                      std::string::npos)
                << byTavi;
            EXPECT_EQ(byLegacy, "");
        } else {
            EXPECT_NE(byLegacy.find("use quillon-tavi-sim --replay"), std::string::npos)
                << byLegacy;
            EXPECT_EQ(byTavi, "");
        }
    }
}

}  // namespace
