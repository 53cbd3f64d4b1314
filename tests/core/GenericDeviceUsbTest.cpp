// The device wrapper over USB with the real libusb against a scanner emulated by umockdev: a
// stream that takes over the scanner from another one that is still letting go of it. Runs
// under umockdev-wrapper (ctest does that); skips elsewhere.
#include <atomic>
#include <future>
#include <memory>

#include <gtest/gtest.h>
#include <umockdev.h>

#include "core/GenericDevice.h"
#include "core/GenericDeviceInfo.h"
#include "core/LaserScan.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/transport/UsbLocation.h"
#include "tests/sdk/orva20/EmulatedUsbScanner.h"

namespace {

using orva20_test::EmulatedUsbScanner;

GenericDeviceInfo usbScanner() {
    return GenericDeviceInfo(orva20_sdk::DeviceInfo(orva20_sdk::UsbLocation(1, 5)));
}

class GenericDeviceUsbTest : public ::testing::Test {
protected:
    void SetUp() override {
        testbed = umockdev_testbed_new();
        if (!umockdev_in_mock_environment()) {
            GTEST_SKIP() << "needs the umockdev preload library (run under umockdev-wrapper)";
        }
        scanner = std::make_unique<EmulatedUsbScanner>(testbed, 1, 5, 0x16D0, 0x0DB7);
    }
    void TearDown() override {
        scanner.reset();
        if (testbed != nullptr) {
            g_object_unref(testbed);
        }
    }

    UMockdevTestbed *testbed = nullptr;
    std::unique_ptr<EmulatedUsbScanner> scanner;
};

// A row clicked while the robot view's stream of the same scanner still holds its interface
// (stopping beside the GUI thread, it lets go after its read) waits for it; a scanner that
// another program holds fails the open as before.
TEST_F(GenericDeviceUsbTest, AnOpenThatWantsTheScannerWaitsForTheStreamLettingGoOfIt) {
    GenericDevice view(usbScanner());
    ASSERT_TRUE(view.open());
    LaserScan scan;
    ASSERT_TRUE(view.readLaserScan(scan));

    GenericDevice row(usbScanner());
    EXPECT_FALSE(row.open());
    EXPECT_EQ(row.lastFailure(), "data port in use or access refused");

    const int before = scanner->claims();
    std::atomic<bool> wanted(true);
    auto opened = std::async(std::launch::async, [&] { return row.open(wanted); });
    ASSERT_TRUE(scanner->waitForClaims(before + 1));  // refused: the view still holds it
    view.close(false);
    ASSERT_TRUE(opened.get()) << row.lastFailure();
    ASSERT_TRUE(row.readLaserScan(scan));
    row.close(false);
}

}  // namespace
