/*
 * Checks how LAN and USB locations print, when two of them count as the same device, and that
 * DeviceInfo keeps its own copy of a location. Addresses and ports go in as network-order values
 * and come out as ordinary numbers.
 */
#include <gtest/gtest.h>

#include "sdk/orva20/packets/ByteOrder.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/orva20/transport/UsbLocation.h"

using namespace orva20_sdk;

namespace {
const std::uint32_t kAddress = numericToNetwork32(0xC0A80114);  // 192.168.1.20
}

TEST(Location, TextForms) {
    EXPECT_EQ(LanLocation(kAddress, numericToNetwork16(2368)).toString(), "LAN 192.168.1.20:2368");
    EXPECT_EQ(LanLocation(numericToNetwork32(0x0A000001), numericToNetwork16(7)).toString(),
              "LAN 10.0.0.1:7");
    EXPECT_EQ(UsbLocation(1, 5).toString(), "USB 001:005");
    EXPECT_EQ(UsbLocation(1, 12).toString(), "USB 001:012");
    EXPECT_EQ(UsbLocation(255, 127).toString(), "USB 255:127");
}

TEST(Location, IdentityIgnoresTheLanPortAndTheOtherKind) {
    const LanLocation lan(kAddress, numericToNetwork16(2368));
    EXPECT_TRUE(lan.equals(LanLocation(kAddress, numericToNetwork16(2369))));
    // On a little-endian host, adding 1 to the network-order value changes the first octet, giving
    // 193.168.1.20.
    EXPECT_FALSE(lan.equals(LanLocation(kAddress + 1, numericToNetwork16(2368))));
    EXPECT_FALSE(lan.equals(UsbLocation(1, 5)));

    const UsbLocation usb(1, 5);
    EXPECT_TRUE(usb.equals(UsbLocation(1, 5)));
    EXPECT_FALSE(usb.equals(UsbLocation(2, 5)));
    EXPECT_FALSE(usb.equals(UsbLocation(1, 6)));
    EXPECT_FALSE(usb.equals(lan));
}

TEST(Location, DeviceInfoOwnsItsOwnClone) {
    auto original = std::make_unique<UsbLocation>(3, 9);
    DeviceInfo info(*original);
    // Destroying the source first proves that info does not refer to it.
    original.reset();
    DeviceInfo copy = info;
    EXPECT_NE(&copy.location(), &info.location());
    EXPECT_EQ(copy.location().toString(), "USB 003:009");
    // The copy has to keep the concrete type, not just the base part of the location.
    EXPECT_NE(dynamic_cast<const UsbLocation *>(&copy.location()), nullptr);
}
