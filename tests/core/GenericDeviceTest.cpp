// The device wrapper against both simulated scanners on loopback: opening, reading complete
// scans through the real device libraries, failing reads, and the shared newer-family device.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <asio/ip/udp.hpp>

#include "core/GenericDevice.h"
#include "core/GenericDeviceInfo.h"
#include "core/LaserScan.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/transport/NetworkLocation.h"
#include "tests/core/LoopbackDevices.h"
#include "tests/core/SimulatorPorts.h"
#include "tests/sdk/orva20/RefuseSockets.h"
#include "tools/orva20_sim/Simulator.h"
#include "tools/tavi_sim/Simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

void expectSweep(const LaserScan &scan) {
    EXPECT_FLOAT_EQ(scan.angle_min, -2.3561945f);
    EXPECT_FLOAT_EQ(scan.angle_max, 2.3561945f);
    EXPECT_EQ(scan.range_min, 0.0f);
    EXPECT_EQ(scan.range_max, 30.0f);
}

// Reads until a read fails (scans already queued before a stall still complete); true when
// one failed within a bounded number of reads.
bool readsUntilFailure(GenericDevice &device) {
    for (int i = 0; i < 64; ++i) {
        LaserScan scan{};
        if (!device.readLaserScan(scan)) {
            return true;
        }
    }
    return false;
}

bool anyReturn(const LaserScan &scan) {
    for (float r : scan.ranges) {
        if (r > 0.0f && std::isfinite(r)) {
            return true;
        }
    }
    return false;
}

class LegacyDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        dataPort = freeUdpPort();
        orva20_sim::SimulatorConfig config;
        config.bindAddress = "127.0.0.1";
        config.commandPort = 0;
        config.peerAddress = "127.0.0.1";
        config.dataPort = dataPort;
        config.pointsPerPacket = 32;
        config.scanRate = 20.0;
        simulator = std::make_unique<orva20_sim::Simulator>(config);
        simulator->start();
    }

    uint16_t dataPort = 0;
    std::unique_ptr<orva20_sim::Simulator> simulator;
};

TEST_F(LegacyDeviceTest, ReadsCompleteScans) {
    GenericDevice device(legacyOnLoopback(dataPort));
    EXPECT_EQ(device.family(), Legacy);
    ASSERT_NE(device.legacyDevice(), nullptr);
    EXPECT_EQ(device.taviDevice(), nullptr);
    ASSERT_TRUE(device.open());
    for (int i = 0; i < 3; ++i) {
        LaserScan scan{};
        ASSERT_TRUE(device.readLaserScan(scan));
        expectSweep(scan);
        EXPECT_EQ(scan.ranges.size(), 24u * 32u);
        EXPECT_TRUE(scan.intensities.empty());
        EXPECT_TRUE(anyReturn(scan));
    }
    device.close(false);
}

// Scans that keep coming but never assemble are lost one by one, and after the stall time
// without a complete scan the stream counts as stalled, so that a reconnecting caller acts.
TEST_F(LegacyDeviceTest, ScansThatNeverAssembleStallTheStream) {
    GenericDevice device(legacyOnLoopback(dataPort));
    ASSERT_TRUE(device.open());
    LaserScan scan{};
    ASSERT_TRUE(device.readLaserScan(scan));

    orva20_sim::SimulatorFaults faults;
    faults.invalidScanEvery = 1;
    simulator->setFaults(faults);
    const std::atomic<bool> keepReading(true);
    GenericDevice::ReadOutcome outcome = GenericDevice::ReadOutcome::Lost;
    for (int read = 0; read < 1000 && outcome == GenericDevice::ReadOutcome::Lost; ++read) {
        outcome = device.readScan(scan, keepReading);
    }
    EXPECT_EQ(outcome, GenericDevice::ReadOutcome::Failed);
    EXPECT_EQ(device.lastFailure(), "stream stalled: no scan for 3 s");
    device.close(true);
}

TEST_F(LegacyDeviceTest, StalledOrCorruptStreamFailsTheRead) {
    GenericDevice device(legacyOnLoopback(dataPort));
    ASSERT_TRUE(device.open());
    LaserScan scan{};
    ASSERT_TRUE(device.readLaserScan(scan));

    orva20_sim::SimulatorFaults faults;
    faults.stallStream = true;
    simulator->setFaults(faults);
    const auto start = Clock::now();
    EXPECT_TRUE(readsUntilFailure(device));
    // One packet's 3000 ms wait, with room for a loaded machine.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(device.lastFailure(), "stream stalled: no scan for 3 s");

    faults.stallStream = false;
    faults.invalidScanEvery = 1;
    simulator->setFaults(faults);
    EXPECT_TRUE(readsUntilFailure(device));
    EXPECT_EQ(device.lastFailure(), "invalid scan data");
    const std::atomic<bool> keepReading(true);
    EXPECT_EQ(device.readScan(scan, keepReading), GenericDevice::ReadOutcome::Lost);

    // An invalid packet now and then is re-read. Invalid packets still queued from before may
    // fail a read or two; after them, reads keep succeeding.
    faults.invalidScanEvery = 7;
    simulator->setFaults(faults);
    int inARow = 0;
    for (int read = 0; read < 20 && inARow < 5; ++read) {
        inARow = device.readLaserScan(scan) ? inARow + 1 : 0;
    }
    EXPECT_EQ(inARow, 5);
    device.close(true);
}

TEST_F(LegacyDeviceTest, OpenFailsWhenTheDataPortIsTaken) {
    asio::io_context io;
    asio::ip::udp::socket blocker(io,
                                  asio::ip::udp::endpoint(asio::ip::address_v4::any(), dataPort));
    GenericDevice device(legacyOnLoopback(dataPort));
    EXPECT_FALSE(device.open());
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.lastFailure(), "data port in use or access refused");

    // Waiting for a handover: a port that another program keeps fails the same way once the
    // wait is over.
    const std::atomic<bool> keepTrying(true);
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(device.open(keepTrying));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(GenericDevice::kBusyPortWaitMs));
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.lastFailure(), "data port in use or access refused");
}

// A process out of descriptors (hundreds of scanners, a low limit) gets a failed open that
// says why, not an abort.
TEST(LegacyDeviceDeathTest, RefusedSocketFailsTheOpenWithTheReason) {
    EXPECT_EXIT(
        {
            GenericDevice device(legacyOnLoopback(0));
            if (!orva20_test::refuseNewSockets(EMFILE)) {
                std::_Exit(77);
            }
            const bool failed = !device.open() && !device.isOpen() &&
                                device.lastFailure() == "input/output error: Too many open files";
            std::_Exit(failed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

class TaviDeviceTest : public ::testing::Test {
protected:
    void start(bool oob) {
        tavi_sim::SimOptions options;
        options.port = 0;
        options.bootloaderPort = 0;
        options.oobEnabled = oob;
        options.oobTargetPort = freeUdpPort();
        options.scanFrequency = 30;
        simulator = std::make_unique<tavi_sim::Simulator>(options);
        simulator->start();
    }

    int stopRequests() const {
        int count = 0;
        for (const std::string &line : simulator->requestLog()) {
            count += line == "scan/stopStreaming" ? 1 : 0;
        }
        return count;
    }

    std::unique_ptr<tavi_sim::Simulator> simulator;
};

TEST_F(TaviDeviceTest, ReadsCompleteScansByNotificationsAndByDatagrams) {
    for (bool oob : {false, true}) {
        SCOPED_TRACE(oob ? "datagrams" : "notifications");
        start(oob);
        GenericDevice device(taviOnLoopback(simulator->port()));
        EXPECT_EQ(device.family(), Tavi);
        ASSERT_NE(device.taviDevice(), nullptr);
        EXPECT_EQ(device.legacyDevice(), nullptr);
        ASSERT_TRUE(device.open());
        for (int i = 0; i < 3; ++i) {
            LaserScan scan{};
            ASSERT_TRUE(device.readLaserScan(scan));
            expectSweep(scan);
            EXPECT_EQ(scan.ranges.size(), 8u * 288u);
            EXPECT_EQ(scan.intensities.size(), 8u * 288u);
            EXPECT_TRUE(anyReturn(scan));
        }
        device.close(false);
        EXPECT_FALSE(device.taviDevice()->isOpened());
        simulator->stop();
    }
}

// The protocol lets a scanner leave out "intensities" or send a layer as null. Such scans
// stream without intensities, and an empty block leaves its own slot empty.
TEST_F(TaviDeviceTest, StreamsBlocksWithoutIntensitiesOrWithANullLayer) {
    struct Case {
        const char *fault;
        bool intensities;
        int emptyBlock;
    };
    const Case cases[] = {
        {"intensities absent", false, -1},
        {"intensities null", false, -1},
        {"nulllayer 3", true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        start(false);
        ASSERT_EQ(simulator->command(c.fault), "ok");
        GenericDevice device(taviOnLoopback(simulator->port()));
        ASSERT_TRUE(device.open());
        for (int i = 0; i < 3; ++i) {
            LaserScan scan{};
            ASSERT_TRUE(device.readLaserScan(scan));
            ASSERT_EQ(scan.ranges.size(), 8u * 288u);
            EXPECT_EQ(scan.intensities.size(), c.intensities ? 8u * 288u : 0u);
            EXPECT_TRUE(anyReturn(scan));
            if (c.emptyBlock >= 0) {
                const auto slot = scan.ranges.begin() + c.emptyBlock * 288;
                EXPECT_TRUE(std::all_of(slot, slot + 288, [](float r) { return r == 0.0f; }));
            }
        }
        device.close(false);
        simulator->stop();
    }
}

TEST_F(TaviDeviceTest, StalledStreamFailsTheReadAndTheDeviceOpensAgain) {
    start(true);
    GenericDevice device(taviOnLoopback(simulator->port()));
    ASSERT_TRUE(device.open());
    LaserScan scan{};
    ASSERT_TRUE(device.readLaserScan(scan));
    EXPECT_EQ(simulator->command("stall on"), "ok");
    EXPECT_TRUE(readsUntilFailure(device));
    EXPECT_EQ(device.lastFailure(), "stream stalled: no scan for 3 s");
    device.close(true);
    EXPECT_EQ(stopRequests(), 0);  // a failed device is not told to stop

    EXPECT_EQ(simulator->command("stall off"), "ok");
    ASSERT_TRUE(device.open());
    EXPECT_TRUE(device.readLaserScan(scan));
    device.close(false);
    EXPECT_EQ(stopRequests(), 1);
}

// Blocks that keep coming without ever completing a scan are a stalled stream too: the read
// fails with the same reason as silence, and the health counts the blocks but no scan.
void expectTrickleStalls(GenericDevice &device, const std::function<void()> &trickle,
                         uint64_t blocksPerScan) {
    ASSERT_TRUE(device.open());
    LaserScan scan{};
    ASSERT_TRUE(device.readLaserScan(scan));
    trickle();
    const std::atomic<bool> keepReading(true);
    GenericDevice::ReadOutcome outcome = GenericDevice::ReadOutcome::Complete;
    for (int i = 0; i < 64 && outcome == GenericDevice::ReadOutcome::Complete; ++i) {
        outcome = device.readScan(scan, keepReading);
    }
    EXPECT_EQ(outcome, GenericDevice::ReadOutcome::Failed);
    EXPECT_EQ(device.lastFailure(), "stream stalled: no scan for 3 s");
    const ScanHealth::Snapshot health = device.healthSnapshot();
    EXPECT_GT(health.blocksReceived, blocksPerScan * health.scansComplete);
    EXPECT_GT(health.sinceLastScan, 0.9 * GenericDevice::kStallMs / 1000.0);
    device.close(true);
}

TEST_F(LegacyDeviceTest, TricklingStreamFailsTheReadAsStalled) {
    GenericDevice device(legacyOnLoopback(dataPort));
    expectTrickleStalls(
        device,
        [this] {
            orva20_sim::SimulatorFaults faults;
            faults.trickleStream = true;
            simulator->setFaults(faults);
        },
        24);
}

TEST_F(TaviDeviceTest, TricklingStreamFailsTheReadAsStalled) {
    start(false);
    GenericDevice device(taviOnLoopback(simulator->port()));
    expectTrickleStalls(device, [this] { EXPECT_EQ(simulator->command("trickle on"), "ok"); }, 8);
}

// A scanner that drops the connection (power cycle, cable) ends the read at once, and the row
// says what happened rather than "stream stalled".
TEST_F(TaviDeviceTest, DroppedConnectionFailsTheReadAtOnceAndSaysSo) {
    start(false);
    GenericDevice device(taviOnLoopback(simulator->port()));
    ASSERT_TRUE(device.open());
    LaserScan scan{};
    ASSERT_TRUE(device.readLaserScan(scan));
    EXPECT_EQ(simulator->command("drop"), "ok");
    EXPECT_TRUE(readsUntilFailure(device));
    EXPECT_EQ(device.lastFailure(), "connection closed by the scanner");
    device.close(true);
}

TEST_F(TaviDeviceTest, RefusedStreamingLeavesTheDeviceClosed) {
    start(false);
    EXPECT_EQ(simulator->command("error -32603 scan/startStreaming"), "ok");
    GenericDevice device(taviOnLoopback(simulator->port()));
    EXPECT_FALSE(device.open());
    EXPECT_FALSE(device.taviDevice()->isOpened());
    EXPECT_EQ(device.lastFailure(), "scanner reported an internal error");

    // A scanner that takes the connection and then answers nothing.
    EXPECT_EQ(simulator->command("error off"), "ok");
    EXPECT_EQ(simulator->command("silent on"), "ok");
    EXPECT_FALSE(device.open());
    EXPECT_EQ(device.lastFailure(), "scanner not answering requests");
}

TEST_F(TaviDeviceTest, SilentScannerIsAskedForItsIdentityOnce) {
    start(false);
    GenericDevice device(taviOnLoopback(simulator->port()));
    device.setReadTimeout(200);
    ASSERT_TRUE(device.openForRequests());
    std::string model, serial, firmware;
    device.queryIdentity(model, serial, firmware);
    EXPECT_EQ(serial, "SIM-000001");
    EXPECT_FALSE(firmware.empty());

    // The first request times out; the others would each wait as long.
    EXPECT_EQ(simulator->command("silent on"), "ok");
    simulator->clearRequestLog();
    model.clear();
    serial.clear();
    firmware.clear();
    device.queryIdentity(model, serial, firmware);
    EXPECT_EQ(simulator->requestLog().size(), 1u);
    EXPECT_TRUE(model.empty() && serial.empty() && firmware.empty());
    device.close(true);
}

TEST_F(TaviDeviceTest, NothingListeningFailsTheOpen) {
    start(false);
    const uint16_t port = simulator->port();
    simulator->stop();
    GenericDevice device(taviOnLoopback(port));
    EXPECT_FALSE(device.open());
    EXPECT_EQ(device.lastFailure(), "connection refused");
    std::string failure;
    EXPECT_FALSE(device.reboot(failure));
    EXPECT_EQ(failure, "connection refused");
}

// The reboot goes out on the streaming connection, or on one of its own when the device is
// closed (its stream failed, or its row is gone), and leaves the device as it found it.
TEST_F(TaviDeviceTest, RebootReachesAnOpenOrAClosedDevice) {
    start(false);
    GenericDevice device(taviOnLoopback(simulator->port()));
    std::string failure;
    EXPECT_TRUE(device.reboot(failure));
    EXPECT_FALSE(device.taviDevice()->isOpened());
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (simulator->rebootCount() < 1 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(simulator->rebootCount(), 1);

    ASSERT_TRUE(
        simulator->waitForMode(tavi_sim::Simulator::Mode::Scanner, std::chrono::seconds(15)));
    ASSERT_TRUE(device.open());
    EXPECT_TRUE(device.isOpen());
    EXPECT_TRUE(device.reboot(failure));
    EXPECT_TRUE(device.taviDevice()->isOpened());
    while (simulator->rebootCount() < 2 && Clock::now() < deadline + std::chrono::seconds(15)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(simulator->rebootCount(), 2);
    device.close(true);
    EXPECT_FALSE(device.isOpen());
}

TEST_F(TaviDeviceTest, SharedDeviceOutlivesTheWrapper) {
    start(false);
    std::shared_ptr<tavi_sdk::Device> kept;
    {
        GenericDevice device(taviOnLoopback(simulator->port()));
        ASSERT_TRUE(device.open());
        kept = device.sharedTaviDevice();
        EXPECT_EQ(kept.get(), device.taviDevice());
        device.close(false);
    }
    ASSERT_EQ(kept.use_count(), 1);
    // Still a working device after its wrapper is gone.
    ASSERT_EQ(kept->open(), tavi_sdk::RESULT_OK);
    std::string model;
    EXPECT_EQ(kept->queryModel(model), tavi_sdk::RESULT_OK);
    EXPECT_EQ(model, "TAVI-S1");
    kept->close();
}

}  // namespace
