// tavi_sdk against the simulated scanner on loopback: streaming in both modes, settings with
// persist and reboot, the bootloader sequence, and injected faults.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/Md5.h"
#include "sdk/tavi/device/Bootloader.h"
#include "sdk/tavi/device/Device.h"
#include "tests/sdk/tavi/LoopbackHelpers.h"
#include "tests/sdk/tavi/ScriptedPeer.h"
#include "tools/tavi_sim/Simulator.h"

using namespace tavi_sdk;
using namespace tavi_test;
using tavi_sim::Simulator;

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// Port 0 lets the system pick free ports, so tests do not collide; the real numbers come from the
// simulator once it runs. At 20 Hz with 8 blocks a scan, a block is sent every 6.25 ms, so a queue
// of 32 blocks covers 200 ms.
tavi_sim::SimOptions simOptions() {
    tavi_sim::SimOptions options;
    options.port = 0;
    options.bootloaderPort = 0;
    options.scanFrequency = 20;  // leaves the reader 200 ms of queue on a loaded machine
    options.rebootDelayMs = 200;
    return options;
}

// Polls every 10 ms until the predicate holds. The predicate is tried before the clock is looked
// at, so it runs at least once. It may also do work on each call, as the clock restart test does
// by reading a block.
template <typename Predicate>
bool waitUntil(Predicate predicate, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// There is no SetUp: a test first adjusts the options and then calls start(), which runs the
// simulator and prepares a device for it. Opening the device is left to the test, because some
// tests expect open() to fail or to meet a silent scanner.
class SimulatorTest : public ::testing::Test {
protected:
    void start(tavi_sim::SimOptions options = simOptions()) {
        sim = std::make_unique<Simulator>(options);
        sim->start();
        // The simulator must be started first, since its port is chosen by the system. Calling
        // start() again replaces both objects, which the timestamp test does for each row.
        device = std::make_unique<Device>(NetworkLocation::fromHostOrder(kLoopback, sim->port()));
        device->setTimeout(10000);
    }

    // Waits for a reboot that was just requested to finish.
    void waitForReboot(int count, Simulator::Mode mode) {
        // `count` is the total since the simulator started, not the number of new reboots. The
        // mode is checked as well, so that a reboot into the other mode does not pass.
        ASSERT_TRUE(waitUntil([&] { return sim->rebootCount() == count && sim->mode() == mode; }));
    }

    // Reads `scans` whole scans and checks that no block was lost on the way: block indices
    // run 0..7 and every timestamp is one block period after the previous one.
    void readScansWithoutLoss(int scans, size_t points) {
        ScanBlock block;
        ASSERT_EQ(device->readScanBlock(block), RESULT_OK);
        // Reading may begin in the middle of a scan. Skipping to a block 7 makes the next block
        // number 0, which the index check below relies on.
        while (block.block != 7)
            ASSERT_EQ(device->readScanBlock(block), RESULT_OK);
        uint32_t last = block.timestamp;
        // In microseconds: 20 scans a second of 8 blocks are 160 blocks, and 1000000 / 160 = 6250.
        // A single lost block would show as a step of 12500. The value is tied to the 20 Hz of
        // simOptions().
        const uint32_t period = 1000000 / (20 * 8);
        size_t zeros = 0, samples = 0;
        for (int i = 0; i < scans * 8; ++i) {
            ASSERT_EQ(device->readScanBlock(block), RESULT_OK) << "block " << i;
            ASSERT_EQ(block.block, i % 8) << "block " << i;
            ASSERT_EQ(block.timestamp - last, period) << "block " << i;
            last = block.timestamp;
            ASSERT_EQ(block.layers.size(), 1u);
            ASSERT_EQ(block.layers[0].ranges.size(), points);
            ASSERT_EQ(block.layers[0].intensities.size(), points);
            for (size_t p = 0; p < points; ++p) {
                // A range of 0 is a sample without a return; the comparison adds 1 for each.
                zeros += block.layers[0].ranges[p] == 0;
                EXPECT_LE(block.layers[0].intensities[p], 255);
            }
            samples += points;
        }
        // A room with a doorway and a window: most samples return, some do not.
        EXPECT_GT(zeros, 0u);
        EXPECT_LT(zeros, samples / 4);
    }

    // Declared before the device, so it is destroyed after it and the device can still close its
    // connection in an orderly way.
    std::unique_ptr<Simulator> sim;
    std::unique_ptr<Device> device;
};

}  // namespace

TEST_F(SimulatorTest, StreamsNotificationsWithoutLossWhileSettingsAreRead) {
    start();
    ASSERT_EQ(device->open(), RESULT_OK);
    ASSERT_EQ(device->startStreaming(), RESULT_OK);
    // A second thread polls status while this one reads, as the dialogs do.
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    // The poller only counts its failures in an atomic, and the test's thread checks the count
    // after the join. Requests and scan reads share one device, so this also tests that answers
    // and notifications on the same connection do not disturb each other.
    std::thread poller([&] {
        while (!done.load()) {
            std::string state;
            double hz = 0;
            if (device->queryState(state) != RESULT_OK || state != "scanning")
                ++failures;
            if (device->queryMotorFrequency(hz) != RESULT_OK || hz < 19 || hz > 21)
                ++failures;
            std::this_thread::sleep_for(20ms);
        }
    });
    // 200 scans of 8 blocks take about 10 s at 20 Hz.
    readScansWithoutLoss(200, 288);
    // Reached even if a check in readScansWithoutLoss fails, because a fatal assertion returns
    // only from the function it is in. The thread is therefore always told to stop and joined.
    done = true;
    poller.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(device->stopStreaming(), RESULT_OK);
}

TEST_F(SimulatorTest, StreamsDatagramsWithoutLoss) {
    auto options = simOptions();
    // The blocks now travel as UDP datagrams to the given port instead of as notifications; open()
    // sets up the receiving side, and the reading code stays the same.
    options.oobEnabled = true;
    options.oobTargetPort = freeUdpPort();
    options.pointsPerBlock = 192;
    start(options);
    ASSERT_EQ(device->open(), RESULT_OK);
    ASSERT_EQ(device->startStreaming(), RESULT_OK);
    readScansWithoutLoss(200, 192);
    ASSERT_EQ(device->stopStreaming(), RESULT_OK);
}

TEST_F(SimulatorTest, RawIntensitiesAreSixteenBit) {
    auto options = simOptions();
    options.raw = true;
    options.pointsPerBlock = 96;
    start(options);
    ASSERT_EQ(device->open(), RESULT_OK);
    ASSERT_EQ(device->startStreaming(), RESULT_OK);
    ScanBlock block;
    // Two scans' worth of blocks are searched for the largest intensity. One value above 255 is
    // enough to show that the upper byte is not lost on the way.
    uint16_t largest = 0;
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(device->readScanBlock(block), RESULT_OK);
        for (uint16_t v : block.layers[0].intensities)
            largest = std::max(largest, v);
    }
    EXPECT_TRUE(block.raw);
    EXPECT_GT(largest, 255);
    EXPECT_EQ(block.layers[0].ranges.size(), 96u);
}

TEST_F(SimulatorTest, SettingsSurviveARebootOnlyWhenPersisted) {
    start();
    ASSERT_EQ(device->open(), RESULT_OK);
    uint32_t address = 0;
    ASSERT_EQ(device->getIpv4Address(address), RESULT_OK);
    EXPECT_EQ(NetworkLocation(address, 0).addressString(), "192.168.10.161");
    const uint32_t newAddress = NetworkLocation::fromHostOrder(0x0A010203, 0).address();

    // Changes four settings and reads the frequency back. The new address is only a stored setting
    // here: the simulator stays on loopback, so the same device object can connect again after a
    // reboot.
    auto change = [&](int frequency, int strength) {
        ASSERT_EQ(device->setScanFrequency(frequency), RESULT_OK);
        ASSERT_EQ(device->setShadowFilterStrength(strength), RESULT_OK);
        ASSERT_EQ(device->setIpv4Address(newAddress), RESULT_OK);
        ASSERT_EQ(device->setCalibrationEnabled(false), RESULT_OK);
        int32_t value = 0;
        ASSERT_EQ(device->getScanFrequency(value), RESULT_OK);
        EXPECT_EQ(value, frequency) << "the running value changes at once";
    };
    // The session is closed before the wait, because the reboot ends the connection. `count` is
    // the total number of reboots so far, hence 1 and then 2.
    auto reboot = [&](int count) {
        device->reboot();
        device->close();
        waitForReboot(count, Simulator::Mode::Scanner);
        ASSERT_EQ(device->open(), RESULT_OK);
    };

    // The frequency needs a reboot (the settings catalogue says so): the motor keeps its speed
    // until then, while the filter strength is in effect at once.
    auto motor = [&] {
        // The motor frequency is a measured value, so it is rounded before it is compared with a
        // whole number.
        double hz = 0;
        EXPECT_EQ(device->queryMotorFrequency(hz), RESULT_OK);
        return static_cast<int>(std::lround(hz));
    };
    change(15, 70);
    EXPECT_EQ(motor(), 20);
    // Looks into the simulator itself: the strength in effect is already 70 while the motor still
    // runs at its old 20 Hz.
    EXPECT_EQ(sim->settings().effectiveInt("filters.shadowFilter.strength"), 70);
    reboot(1);
    EXPECT_EQ(motor(), 20) << "not persisted";
    int32_t frequency = 0, strength = 0;
    bool calibration = false;
    ASSERT_EQ(device->getScanFrequency(frequency), RESULT_OK);
    ASSERT_EQ(device->getShadowFilterStrength(strength), RESULT_OK);
    EXPECT_EQ(frequency, 20) << "not persisted";
    EXPECT_EQ(strength, 50);

    // The values differ from the first round's 15 and 70, so what is read after the second reboot
    // can come only from this change.
    change(25, 80);
    ASSERT_EQ(device->persistSettings(), RESULT_OK);
    reboot(2);
    ASSERT_EQ(device->getScanFrequency(frequency), RESULT_OK);
    ASSERT_EQ(device->getShadowFilterStrength(strength), RESULT_OK);
    ASSERT_EQ(device->getIpv4Address(address), RESULT_OK);
    ASSERT_EQ(device->getCalibrationEnabled(calibration), RESULT_OK);
    EXPECT_EQ(frequency, 25);
    EXPECT_EQ(motor(), 25);
    EXPECT_EQ(strength, 80);
    EXPECT_EQ(address, newAddress);
    EXPECT_FALSE(calibration);

    EXPECT_EQ(device->setScanFrequency(31), RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(device->setShadowFilterStrength(101), RESULT_INVALID_ARGUMENT);
}

TEST_F(SimulatorTest, UpdatesFirmwareThroughTheBootloader) {
    start();
    ASSERT_EQ(device->open(), RESULT_OK);
    std::string version;
    ASSERT_EQ(device->queryFirmwareVersion(version), RESULT_OK);
    EXPECT_EQ(version, "0201");
    device->rebootToBootloader();
    device->close();
    waitForReboot(1, Simulator::Mode::Bootloader);

    // Filler bytes with a version marker in them. The simulator reports the marker's version after
    // the update: 0305 in place of 0201. The 14 marker bytes from offset 1000 lie inside the
    // second block of 512.
    std::vector<uint8_t> image(5000);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 13 + 1);
    const std::string marker = "FWVERSION=0305";
    std::copy(marker.begin(), marker.end(), image.begin() + 1000);

    Bootloader bootloader(NetworkLocation::fromHostOrder(kLoopback, sim->bootloaderPort()));
    bootloader.setTimeout(5000);
    ASSERT_EQ(bootloader.open(), RESULT_OK);
    // Always sends `image` but reports the digest of `digestOf`, so a mismatch can be produced
    // without damaging the transfer. The result has two levels: verifyHash returns RESULT_OK when
    // the question was answered, and `matches` holds the answer.
    auto transfer = [&](const std::vector<uint8_t> &digestOf) {
        EXPECT_EQ(bootloader.beginUpdate(), RESULT_OK);
        for (size_t at = 0; at < image.size(); at += 512) {
            // The last block is shorter: 5000 bytes are nine blocks of 512 and one of 392.
            const int length = static_cast<int>(std::min<size_t>(512, image.size() - at));
            EXPECT_EQ(bootloader.writeData(image.data() + at, length), RESULT_OK);
        }
        EXPECT_EQ(bootloader.endUpdate(), RESULT_OK);
        const auto digest = Md5::digest(digestOf.data(), digestOf.size());
        bool matches = false;
        EXPECT_EQ(bootloader.verifyHash(digest.data(), matches), RESULT_OK);
        return matches;
    };
    auto other = image;
    other[0] ^= 1;
    EXPECT_FALSE(transfer(other)) << "a wrong digest does not match";
    // After a mismatch the commit is refused. The next transfer starts again from beginUpdate and
    // succeeds in the same session.
    EXPECT_NE(bootloader.commitUpdate(), RESULT_OK) << "nothing verified to commit";
    EXPECT_TRUE(transfer(image));
    EXPECT_EQ(bootloader.commitUpdate(), RESULT_OK);
    bootloader.reboot();
    bootloader.close();
    // The second reboot: the first one led into the bootloader, this one leads back to the
    // scanner.
    waitForReboot(2, Simulator::Mode::Scanner);

    ASSERT_EQ(device->open(), RESULT_OK);
    ASSERT_EQ(device->queryFirmwareVersion(version), RESULT_OK);
    EXPECT_EQ(version, "0305");
}

TEST_F(SimulatorTest, BootloaderFailsAtTheChosenStep) {
    start();
    ASSERT_EQ(device->open(), RESULT_OK);
    device->rebootToBootloader();
    device->close();
    waitForReboot(1, Simulator::Mode::Bootloader);
    Bootloader bootloader(NetworkLocation::fromHostOrder(kLoopback, sim->bootloaderPort()));
    ASSERT_EQ(bootloader.open(), RESULT_OK);
    // One chunk of three bytes is the whole image. The write that is refused below adds nothing to
    // it, since the digest of a single copy still matches after the second try.
    const uint8_t chunk[3] = {1, 2, 3};
    const auto digest = Md5::digest(chunk, 3);
    // Starts as true so that the false expected below has to come from verifyHash.
    bool matches = true;

    EXPECT_EQ(sim->command("bootfail begin"), "ok");
    EXPECT_EQ(bootloader.beginUpdate(), RESULT_INTERNAL_ERROR);
    // Each bootfail command replaces the one before it: beginUpdate works again as soon as the
    // write step is chosen. The sequence goes on from the step that failed without a new start, so
    // every step is seen both failing and succeeding, except the commit.
    EXPECT_EQ(sim->command("bootfail write"), "ok");
    EXPECT_EQ(bootloader.beginUpdate(), RESULT_OK);
    EXPECT_EQ(bootloader.writeData(chunk, 3), RESULT_INTERNAL_ERROR);
    EXPECT_EQ(sim->command("bootfail end"), "ok");
    EXPECT_EQ(bootloader.writeData(chunk, 3), RESULT_OK);
    EXPECT_EQ(bootloader.endUpdate(), RESULT_INTERNAL_ERROR);
    EXPECT_EQ(sim->command("bootfail verify"), "ok");
    EXPECT_EQ(bootloader.endUpdate(), RESULT_OK);
    EXPECT_EQ(bootloader.verifyHash(digest.data(), matches), RESULT_OK);
    // A failure at the verify step shows as a digest that does not match, not as an error code.
    EXPECT_FALSE(matches);
    EXPECT_EQ(sim->command("bootfail commit"), "ok");
    EXPECT_EQ(bootloader.verifyHash(digest.data(), matches), RESULT_OK);
    EXPECT_TRUE(matches);
    EXPECT_EQ(bootloader.commitUpdate(), RESULT_INTERNAL_ERROR);
}

TEST_F(SimulatorTest, OpenReportsATakenDataPort) {
    asio::io_context io;
    // Holds a port chosen by the system for the whole test, so the device cannot bind its data
    // channel to it.
    asio::ip::udp::socket taken(io, asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0));
    auto options = simOptions();
    options.oobEnabled = true;
    options.oobTargetPort = taken.local_endpoint().port();
    start(options);
    // A taken port makes open() fail as a whole, unlike an unanswered data-channel question, after
    // which the session opens without a channel.
    EXPECT_EQ(device->open(), RESULT_ADDRESS_IN_USE);
    EXPECT_FALSE(device->isOpened());
}

TEST_F(SimulatorTest, InjectedFaultsShowAsResultCodes) {
    start();
    ASSERT_EQ(device->open(), RESULT_OK);
    device->setTimeout(300);
    int32_t value = 0;
    struct Case {
        const char *on;
        const char *off;
        int expected;
    };
    // Each row switches a fault on and off again. An answer with a bad checksum is dropped, so it
    // looks like silence and times out. An error can be limited to one method, as in the third
    // row, or apply without naming one, as in the fourth.
    for (const Case &c : {Case{"silent on", "silent off", RESULT_TIMED_OUT},
                          Case{"checksum bad", "checksum good", RESULT_TIMED_OUT},
                          Case{"error -32601 settings/get", "error off", RESULT_NOT_SUPPORTED},
                          Case{"error -32000", "error off", RESULT_FAILED}}) {
        ASSERT_EQ(sim->command(c.on), "ok");
        EXPECT_EQ(device->getScanFrequency(value), c.expected) << c.on;
        ASSERT_EQ(sim->command(c.off), "ok");
        // A successful request after each fault shows that the connection survived it and that
        // nothing left over is taken for the new answer.
        EXPECT_EQ(device->getScanFrequency(value), RESULT_OK) << "after " << c.off;
    }
    ASSERT_EQ(sim->command("error -32603 scan/startStreaming"), "ok");
    EXPECT_EQ(device->getScanFrequency(value), RESULT_OK) << "other methods still answered";
    EXPECT_EQ(device->startStreaming(), RESULT_INTERNAL_ERROR);
    ASSERT_EQ(sim->command("error off"), "ok");

    // A stalled stream ends reads with a timeout, and resumes.
    device->setTimeout(5000);
    ASSERT_EQ(device->startStreaming(), RESULT_OK);
    ScanBlock block;
    ASSERT_EQ(device->readScanBlock(block), RESULT_OK);
    ASSERT_EQ(sim->command("stall on"), "ok");
    device->setTimeout(300);
    // Blocks sent before the stall are still queued and are read normally; the loop ends at the
    // first read that fails.
    while (device->readScanBlock(block) == RESULT_OK) {
    }  // drain what was queued
    EXPECT_EQ(device->readScanBlock(block), RESULT_TIMED_OUT);
    ASSERT_EQ(sim->command("stall off"), "ok");
    device->setTimeout(5000);
    // The stream goes on without a new startStreaming.
    EXPECT_EQ(device->readScanBlock(block), RESULT_OK);

    // A dropped connection is said as such, not as a silence.
    ASSERT_EQ(sim->command("drop"), "ok");
    device->setTimeout(300);
    EXPECT_EQ(device->getScanFrequency(value), RESULT_CONNECTION_LOST);
}

// The scanner dropping the connection (power cycle, cable) ends a waiting request and a waiting
// scan read at once with RESULT_CONNECTION_LOST, well before their time-out.
TEST_F(SimulatorTest, ADroppedConnectionEndsTheWaitingRequestAndReadAtOnce) {
    start();
    ASSERT_EQ(device->open(), RESULT_OK);
    ASSERT_EQ(device->startStreaming(), RESULT_OK);
    device->setTimeout(Session::kDefaultTimeoutMs);
    // The stall stops the blocks and the silence stops the answers, so neither waiting call can
    // end by itself. Streaming has to be started before this, because startStreaming needs an
    // answer.
    ASSERT_EQ(sim->command("stall on"), "ok");
    ASSERT_EQ(sim->command("silent on"), "ok");
    // Noted before the request starts, so a higher id later shows that the request has been given
    // its number.
    const int lastId = device->session().lastRequestId();
    ScanBlock block;
    auto read = std::async(std::launch::async, [&] {
        int result = RESULT_OK;
        while ((result = device->readScanBlock(block)) == RESULT_OK) {
        }  // drain what was queued, then wait
        return result;
    });
    auto request = std::async(std::launch::async, [&] {
        int32_t value = 0;
        return device->getScanFrequency(value);
    });
    // Both wait (the request is unanswered, the stream stalled) when the drop comes.
    ASSERT_TRUE(waitUntil([&] {
        size_t notifications = 0, datagrams = 0;
        device->session().queuedCounts(notifications, datagrams);
        return device->session().lastRequestId() > lastId && notifications == 0;
    }));
    const auto dropped = std::chrono::steady_clock::now();
    ASSERT_EQ(sim->command("drop"), "ok");
    EXPECT_EQ(request.get(), RESULT_CONNECTION_LOST);
    EXPECT_EQ(read.get(), RESULT_CONNECTION_LOST);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - dropped)
                        .count();
    // The time is recorded and printed, not asserted, so a slow machine does not fail the test on
    // it.
    RecordProperty("drop_to_failure_ms", static_cast<int>(ms));
    std::printf("from the drop to both failures: %lld ms\n", static_cast<long long>(ms));
}

TEST_F(SimulatorTest, DatagramsFromAnotherPortAreIgnored) {
    auto options = simOptions();
    options.oobEnabled = true;
    options.oobTargetPort = freeUdpPort();
    // Commands in the options are applied as the simulator starts, so even the first datagram
    // comes from the wrong port.
    options.commands = {"wrongport on"};
    start(options);
    ASSERT_EQ(device->open(), RESULT_OK);
    ASSERT_EQ(device->startStreaming(), RESULT_OK);
    device->setTimeout(500);
    ScanBlock block;
    EXPECT_EQ(device->readScanBlock(block), RESULT_TIMED_OUT);
    // Shows that the time-out came from ignoring datagrams: the simulator did send blocks.
    EXPECT_GT(sim->blocksSent(), 0u);
    ASSERT_EQ(sim->command("wrongport off"), "ok");
    device->setTimeout(5000);
    EXPECT_EQ(device->readScanBlock(block), RESULT_OK);
}

TEST_F(SimulatorTest, AnswersOnItsControlChannel) {
    auto options = simOptions();
    // Port 0 here too asks for a control channel on a free port.
    options.controlPort = 0;
    options.firmwareVersion = "0101";
    start(options);
    ASSERT_NE(sim->controlPort(), 0);
    asio::io_context io;
    asio::ip::tcp::socket control(io);
    control.connect(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), sim->controlPort()));
    // One command line gets one answer line. read_until may take in more than it was asked for, so
    // the text is cut at the first line end.
    auto ask = [&](const std::string &line) {
        asio::write(control, asio::buffer(line + "\n"));
        asio::streambuf reply;
        asio::read_until(control, reply, '\n');
        std::string text(asio::buffers_begin(reply.data()), asio::buffers_end(reply.data()));
        return text.substr(0, text.find('\n'));
    };
    // Changes the version in the running simulator; the query further down has to give 0102, not
    // the 0101 it was started with.
    EXPECT_EQ(ask("firmware 0102"), "ok");
    EXPECT_EQ(ask("points 100"), "error: expected 96, 144, 192 or 288");
    EXPECT_EQ(ask("bogus"), "error: unknown command (try help)");
    EXPECT_NE(ask("status").find("mode=scanner"), std::string::npos);
    ASSERT_EQ(device->open(), RESULT_OK);
    std::string version;
    ASSERT_EQ(device->queryFirmwareVersion(version), RESULT_OK);
    EXPECT_EQ(version, "0102");
    // Silence concerns the scanner's answers only. The control channel still replies, as this "ok"
    // shows.
    EXPECT_EQ(ask("silent on"), "ok");
    device->setTimeout(300);
    EXPECT_EQ(device->queryFirmwareVersion(version), RESULT_TIMED_OUT);
}

TEST_F(SimulatorTest, ASilentDeviceTimesOutOpenAndRequestsWithoutLeakingThreads) {
    auto options = simOptions();
    options.commands = {"silent on"};
    start(options);
    // Counted after the simulator has started and before the device opens, so the simulator's own
    // threads are in the base value. The count after close() must be the same at once, which
    // requires close() to wait for the threads it ends.
    const int threads = threadCount();
    device->setTimeout(300);
    // Connecting works, the data-channel question goes unanswered: open without a channel.
    EXPECT_EQ(device->open(), RESULT_OK);
    EXPECT_EQ(device->startStreaming(), RESULT_TIMED_OUT);
    device->close();
    EXPECT_EQ(threadCount(), threads);
}

// The product's own bootloader endpoint, 192.168.10.161:2105. Runs inside an isolated network
// namespace that has that address (ctest: tavi_bootloader_netns); skips elsewhere.
TEST(BootloaderEndpointTest, UpdatesAtTheFixedEndpointInsideANamespace) {
    const uint32_t bootloaderAddress = 0xC0A80AA1;  // 192.168.10.161
    {
        asio::io_context io;
        // Binding to the address is the test for its being local. Port 0 keeps the probe clear of
        // 2105, and the scope closes it before the simulator starts.
        asio::ip::tcp::acceptor probe(io);
        asio::error_code error;
        probe.open(asio::ip::tcp::v4(), error);
        probe.bind(asio::ip::tcp::endpoint(asio::ip::address_v4(bootloaderAddress), 0), error);
        if (error) {
            GTEST_SKIP() << "192.168.10.161 is not a local address here; run inside "
                            "scripts/netns-run --addr 192.168.10.161/24";
        }
    }
    auto options = simOptions();
    // Only the bootloader uses the fixed address; the scanner side stays on loopback with a free
    // port.
    options.bootloaderBindAddress = "192.168.10.161";
    options.bootloaderPort = 2105;
    Simulator sim(options);
    sim.start();
    Device device(NetworkLocation::fromHostOrder(kLoopback, sim.port()));
    ASSERT_EQ(device.open(), RESULT_OK);
    device.rebootToBootloader();

    Bootloader bootloader(NetworkLocation::fromHostOrder(bootloaderAddress, 2105));
    bootloader.setTimeout(1000);
    int attempts = 0;
    // The bootloader listens only once the reboot is done, so opening is repeated, up to 16 tries
    // in all. The check after the loop tells success from giving up.
    while (bootloader.open() != RESULT_OK && ++attempts < 16) {
    }
    ASSERT_TRUE(bootloader.isOpened());
    device.close();
    bootloader.setTimeout(5000);
    // Three blocks of 512, 512 and 476 bytes.
    const std::vector<uint8_t> image(1500, 0x5A);
    ASSERT_EQ(bootloader.beginUpdate(), RESULT_OK);
    for (size_t at = 0; at < image.size(); at += 512) {
        ASSERT_EQ(bootloader.writeData(image.data() + at,
                                       static_cast<int>(std::min<size_t>(512, image.size() - at))),
                  RESULT_OK);
    }
    ASSERT_EQ(bootloader.endUpdate(), RESULT_OK);
    const auto digest = Md5::digest(image.data(), image.size());
    bool matches = false;
    ASSERT_EQ(bootloader.verifyHash(digest.data(), matches), RESULT_OK);
    EXPECT_TRUE(matches);
    EXPECT_EQ(bootloader.commitUpdate(), RESULT_OK);
    bootloader.reboot();
    ASSERT_TRUE(waitUntil(
        [&] { return sim.rebootCount() == 2 && sim.mode() == Simulator::Mode::Scanner; }));
    ASSERT_EQ(device.open(), RESULT_OK);
    std::string version;
    ASSERT_EQ(device.queryFirmwareVersion(version), RESULT_OK);
    // This image contains no FWVERSION= marker; the simulator then counts its version up from 0201
    // to 0202.
    EXPECT_EQ(version, "0202");
}

// Timestamps in a chosen unit from a chosen start (here just before the 32-bit wrap), per
// block or per scan, and a counter restart in mid-stream.
TEST_F(SimulatorTest, TimestampsCountInTheChosenUnitAndRestartOnCommand) {
    // A block lasts 6250 us: 6250 ticks of 1000 ns or 625 ticks of 10000 ns. In the third row a
    // tick is 1 ms and the time changes only from scan to scan, by 50. The counter wraps at block
    // 4 in the first row, at block 33 in the second and at the fourth scan in the third.
    struct Row {
        double nsPerTick;
        bool perScan;
        uint32_t perBlock;  // ticks from one block to the next (20 Hz, 8 blocks: 6250 us)
        uint32_t start;     // wraps within the 48 blocks read
    } rows[] = {{1000, false, 6250, 0xFFFFFFFFu - 20000},
                {10000, false, 625, 0xFFFFFFFFu - 20000},
                {1e6, true, 0, 0xFFFFFFFFu - 100}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.nsPerTick);
        tavi_sim::SimOptions options = simOptions();
        options.timestampNsPerTick = row.nsPerTick;
        options.timestampStart = row.start;
        options.timestampPerScan = row.perScan;
        start(options);
        ASSERT_EQ(device->open(), RESULT_OK);
        ASSERT_EQ(device->startStreaming(), RESULT_OK);
        ScanBlock block;
        // A new stream begins with block 0 at the chosen start value, so no skipping to a scan
        // boundary is needed here.
        ASSERT_EQ(device->readScanBlock(block), RESULT_OK);
        ASSERT_EQ(block.block, 0);
        EXPECT_EQ(block.timestamp, options.timestampStart);
        uint32_t scanStart = block.timestamp, last = block.timestamp;
        for (int i = 1; i < 48; ++i) {
            ASSERT_EQ(device->readScanBlock(block), RESULT_OK);
            ASSERT_EQ(block.block, i % 8);
            if (row.perScan) {
                if (block.block == 0) {
                    // Unsigned subtraction gives the right step across the wrap as well: from
                    // 0xFFFFFFFF to 49 is 50.
                    EXPECT_EQ(block.timestamp - scanStart, 50u);  // ms, one scan at 20 Hz
                    scanStart = block.timestamp;
                }
                EXPECT_EQ(block.timestamp, scanStart);
            } else {
                EXPECT_EQ(block.timestamp - last, row.perBlock);  // across the wrap too
            }
            last = block.timestamp;
        }
        // In the first row the last block lies 47 * 6250 = 293750 ticks after the start, which
        // wraps to 273749.
        EXPECT_LT(last, options.timestampStart);  // wrapped
        EXPECT_EQ(sim->command("clock restart"), "ok");
        uint32_t previous = last;
        // Blocks from before the restart may still be queued, and their timestamps keep rising or
        // stay equal. The restart is recognised by the first timestamp that falls below the one
        // before it and is also small.
        ASSERT_TRUE(waitUntil([&] {
            EXPECT_EQ(device->readScanBlock(block), RESULT_OK);
            const bool restarted = block.timestamp < previous && block.timestamp < 100000;
            previous = block.timestamp;
            return restarted;
        }));
        EXPECT_EQ(sim->command("clock jump x"), "error: expected restart or jump <ticks>");
        // The device lets go of its connection before the simulator stops; the next row then
        // starts with a new pair.
        device->stopStreaming();
        device->close();
        sim->stop();
    }
}
