// Discovery over the real limited broadcast to 255.255.255.255:8200. Runs only inside the
// isolated namespace of scripts/netns-run (ctest starts it that way); elsewhere it skips.
#include <gtest/gtest.h>

#include <net/if.h>

#include <condition_variable>
#include <mutex>

#include "sdk/orva20/device/Device.h"
#include "sdk/orva20/scanner/DeviceMonitor.h"
#include "sdk/orva20/scanner/LanDeviceScanner.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "tests/sdk/orva20/SimulatorHarness.h"

using namespace orva20_sdk;
using namespace std::chrono_literals;

namespace {

// Gives each test a fresh simulator and the location text under which it must be found.
class BroadcastTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp() also keeps the test body from running, so no test touches the
        // simulator pointer while it is still null.
        if (if_nametoindex("q0") == 0) {
            GTEST_SKIP() << "needs the isolated namespace of scripts/netns-run (no q0 here)";
        }
        orva20_sim::SimulatorConfig config;  // 0.0.0.0:8200, peer follows the host
        // Just the data port is changed. The command port keeps its default because the scanner
        // and monitor under test are built with their defaults too.
        config.dataPort = orva20_test::freeUdpPort();
        config.serialNumber = "NETNS-1";
        simulator = std::make_unique<orva20_sim::Simulator>(config);
        simulator->start();
        // A location names the data port, not the command port the discovery went to.
        expected = "LAN 192.168.10.100:" + std::to_string(config.dataPort);
    }

    std::unique_ptr<orva20_sim::Simulator> simulator;
    std::string expected;
};

}  // namespace

TEST_F(BroadcastTest, DefaultScannerFindsTheDeviceAndTheDeviceAnswersAndStreams) {
    LanDeviceScanner scanner;
    const auto found = scanner.scan();
    ASSERT_FALSE(found.empty());
    // Repeated entries would pass, but an entry for any other device fails.
    for (const auto &location : found) {
        EXPECT_EQ(location->toString(), expected);
    }

    Device device(*found.front());
    ASSERT_EQ(device.open(), Status::Success);
    std::string serial;
    ASSERT_TRUE(device.getSerialNumber(serial));
    // The serial number comes back padded with zero bytes, so just its seven meaningful characters
    // are compared.
    EXPECT_EQ(serial.substr(0, 7), "NETNS-1");
    std::uint32_t address = 0;
    ASSERT_TRUE(device.getNetworkAddress(address));
    EXPECT_EQ(address, orva20_test::networkAddress("192.168.10.100"));
    ScanPacket packet;
    ASSERT_EQ(device.readScanPacket(packet, 3000), Status::Success);
    EXPECT_TRUE(packet.isValid());
}

TEST_F(BroadcastTest, DefaultMonitorReportsTheDevice) {
    DeviceMonitor monitor;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> attached;
    // The lock guards the list in case the callback runs on another thread than the test.
    monitor.registerDeviceEventCallback([&](DeviceEvent event, DeviceInfo info) {
        std::lock_guard<std::mutex> lock(mutex);
        if (event == DeviceEvent::Attached) {
            attached.push_back(info.location().toString());
            changed.notify_all();
        }
    });
    monitor.startMonitoring();
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is tested before waiting, so an event that came before this point is not
    // missed.
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return !attached.empty(); }));
    EXPECT_EQ(attached.front(), expected);
    // Released first, because a callback still in progress needs this mutex and stopping while
    // holding it could leave both sides waiting.
    lock.unlock();
    monitor.stopMonitoring();
}
