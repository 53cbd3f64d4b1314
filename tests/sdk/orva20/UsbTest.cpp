// The USB transport and scanner with the real libusb against scanners emulated by umockdev.
// Runs under umockdev-wrapper (ctest does that); skips elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include <umockdev.h>

#include "sdk/orva20/device/Device.h"
#include "sdk/orva20/scanner/UsbDeviceScanner.h"
#include "sdk/orva20/transport/UsbTransport.h"
#include "tests/sdk/orva20/EmulatedUsbScanner.h"
#include "tests/sdk/orva20/EmulatedUsbTest.h"

using namespace orva20_sdk;
using namespace std::chrono_literals;
using orva20_test::EmulatedUsbScanner;

namespace {

// Both ids must equal those EmulatedUsbTest gives its own scanner, as the expectations count that
// one among the matching devices.
constexpr std::uint16_t kVendor = 0x16D0;
constexpr std::uint16_t kProduct = 0x0DB7;

GenericRequestPacket request(Command command, std::uint16_t sequence) {
    GenericRequestPacket packet(command);
    packet.setSequence(sequence);
    packet.finalize();
    return packet;
}

// Measured with the steady clock, so a change of the system time during a test does not distort
// the result.
template <typename F>
double elapsedMs(F &&f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

using UsbTest = orva20_test::EmulatedUsbTest;

}  // namespace

// Besides the fixture's scanner only the one on bus 2 matches. The device on bus 3 has another
// product id and the one on bus 4 another vendor id, so both halves of the comparison are tested.
TEST_F(UsbTest, ScannerListsOnlyMatchingDevicesOnEveryBus) {
    EmulatedUsbScanner second(testbed, 2, 3, kVendor, kProduct);
    EmulatedUsbScanner other(testbed, 3, 4, kVendor, 0x0DB8);
    orva20_test::addUsbDevice(testbed, 4, 2, 0x1234, kProduct);

    UsbDeviceScanner usbScanner;
    std::vector<std::string> found;
    for (const auto &location : usbScanner.scan()) {
        found.push_back(location->toString());
    }
    // Sorted because the order in which the buses are scanned is not part of what is tested.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"USB 001:005", "USB 002:003"}));
}

TEST_F(UsbTest, OpenTransactReadAndClose) {
    UsbTransport transport(UsbLocation(1, 5));
    ASSERT_EQ(transport.open(), Status::Success);

    GenericResponsePacket response;
    ASSERT_EQ(transport.transact(request(Command::GetCalibrationOffset, 4242), response, 0),
              Status::Success);
    EXPECT_TRUE(response.isValid());
    EXPECT_EQ(response.sequence(), 4242);
    EXPECT_EQ(response.parameter(), 123);
    EXPECT_EQ(response.receivedSize(), 12u);

    ScanPacket packet;
    // -1 means that nothing is expected yet: the first block is taken as it comes. Thirty packets
    // are more than one round of 24 blocks, so the step from 23 back to 0 is covered.
    int expectedBlock = -1;
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(transport.read(packet, 0), Status::Success);
        ASSERT_TRUE(packet.isValid());
        EXPECT_EQ(packet.pointCount(), 64);
        if (expectedBlock >= 0) {
            EXPECT_EQ(packet.blockIndex(), expectedBlock);
        }
        expectedBlock = (packet.blockIndex() + 1) % 24;
    }

    // The unchanged count shows that the write was refused before anything reached the device.
    const int outBefore = scanner->submitted(0x02);
    EXPECT_EQ(transport.write(request(Command::Reboot, 1), 0), Status::NotSupported);
    EXPECT_EQ(scanner->submitted(0x02), outBefore);
    transport.close();
    transport.close();
    EXPECT_EQ(transport.read(packet, 0), Status::IoError);
}

// The first claim fails with ENOENT, the transport selects configuration 1, and the second claim
// is granted, hence two claims.
TEST_F(UsbTest, ClaimRetriesAfterSelectingConfigurationOne) {
    EmulatedUsbScanner::Behaviour behaviour;
    behaviour.unconfigured = true;
    scanner->setBehaviour(behaviour);
    UsbTransport transport(UsbLocation(1, 5));
    ASSERT_EQ(transport.open(), Status::Success);
    EXPECT_EQ(scanner->setConfigurationValue(), 1);
    EXPECT_EQ(scanner->claims(), 2);
    GenericResponsePacket response;
    EXPECT_EQ(transport.transact(request(Command::GetSerialNumber, 1), response, 0),
              Status::Success);
}

// Covers two different reasons: at 002:009 a device exists but has the wrong product id, at
// 007:007 there is none at all.
TEST_F(UsbTest, OpenFindsNoDeviceForOtherIdsOrAddresses) {
    EmulatedUsbScanner other(testbed, 2, 9, kVendor, 0x0DB8);
    UsbTransport wrongProduct(UsbLocation(2, 9));
    EXPECT_EQ(wrongProduct.open(), Status::NoDevice);
    UsbTransport absent(UsbLocation(7, 7));
    EXPECT_EQ(absent.open(), Status::NoDevice);
    absent.close();  // never opened: nothing happens
}

// The held request never completes, so the whole time goes into the OUT transfer. The counts at
// the end prove it: one request per round and not a single transfer on 0x82.
TEST_F(UsbTest, RequestThatUsesUpTheTimeEndsWithoutAResponseTransfer) {
    EmulatedUsbScanner::Behaviour behaviour;
    behaviour.holdRequests = true;
    scanner->setBehaviour(behaviour);
    UsbTransport transport(UsbLocation(1, 5));
    ASSERT_EQ(transport.open(), Status::Success);
    GenericResponsePacket response;
    for (std::uint32_t timeout : {150u, 0u}) {
        SCOPED_TRACE(timeout);
        Status status = Status::Success;
        const double ms = elapsedMs([&] {
            status = transport.transact(request(Command::GetSubnetMask, 2), response, timeout);
        });
        EXPECT_EQ(status, Status::Timeout);
        // A timeout of 0 is expected to last as long as a default of 200 ms. The accepted span is
        // 140 to 1650 ms for 150, and 190 to 1700 ms for 0.
        const double limit = timeout == 0 ? 200.0 : timeout;
        EXPECT_GE(ms, limit - 10.0);
        EXPECT_LT(ms, limit + 1500.0);
    }
    EXPECT_EQ(scanner->submitted(0x82), 0);
    EXPECT_EQ(scanner->submitted(0x02), 2);
}

TEST_F(UsbTest, UnplugWhileWaitingReportsNoDevice) {
    EmulatedUsbScanner::Behaviour behaviour;
    behaviour.holdRequests = true;
    scanner->setBehaviour(behaviour);
    UsbTransport transport(UsbLocation(1, 5));
    ASSERT_EQ(transport.open(), Status::Success);
    GenericResponsePacket response;
    auto pending = std::async(std::launch::async, [&] {
        return transport.transact(request(Command::GetNetworkAddress, 3), response, 10000);
    });
    // Waits up to 500 * 10 ms = 5 s until the request is at the device, so that unplugging hits a
    // transfer in progress and not one still to be submitted.
    for (int i = 0; i < 500 && scanner->submitted(0x02) == 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(scanner->submitted(0x02), 1);
    scanner->unplug();
    // Five seconds is well below the 10 s timeout of the exchange, so being ready by then means
    // that the unplugging ended it.
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(pending.get(), Status::NoDevice);
    // Nothing more goes through once the device is gone.
    ScanPacket packet;
    EXPECT_NE(transport.read(packet, 0), Status::Success);
    transport.close();
}

TEST_F(UsbTest, DeviceOperationsOverUsb) {
    Device device{UsbLocation(1, 5)};
    ASSERT_EQ(device.open(), Status::Success);
    EXPECT_EQ(device.location().toString(), "USB 001:005");
    std::uint32_t offset = 0;
    ASSERT_TRUE(device.getCalibrationOffset(offset));
    EXPECT_EQ(offset, 123u);
    std::string serial;
    ASSERT_TRUE(device.getSerialNumber(serial));
    // Only the first 11 characters are compared, the length of the text the emulated scanner puts
    // into its 20-byte payload.
    EXPECT_EQ(serial.substr(0, 11), "ORVA20B-USB");
    // The write half of a reboot is not offered on USB; the exchange decides.
    const int outBefore = scanner->submitted(0x02);
    EXPECT_TRUE(device.reboot());
    // Exactly one more request: reboot does not send the command a second time.
    EXPECT_EQ(scanner->submitted(0x02), outBefore + 1);
    ScanPacket packet;
    EXPECT_EQ(device.readScanPacket(packet, 0), Status::Success);
    EXPECT_TRUE(packet.isValid());
}
