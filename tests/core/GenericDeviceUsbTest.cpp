// The device wrapper over USB with the real libusb against a scanner emulated by umockdev: a
// stream that takes over the scanner from another one that is still letting go of it. Runs
// under umockdev-wrapper (ctest does that); skips elsewhere.
#include <atomic>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "core/GenericDevice.h"
#include "core/GenericDeviceInfo.h"
#include "core/LaserScan.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/transport/UsbLocation.h"
#include "tests/sdk/orva20/EmulatedUsbTest.h"

namespace {

GenericDeviceInfo usbScanner() {
    return GenericDeviceInfo(orva20_sdk::DeviceInfo(orva20_sdk::UsbLocation(1, 5)));
}

using GenericDeviceUsbTest = orva20_test::EmulatedUsbTest;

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
