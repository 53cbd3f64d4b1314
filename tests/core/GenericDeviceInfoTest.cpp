// The family-neutral device record: display names, equality and deep copies.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/GenericDeviceInfo.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/orva20/transport/UsbLocation.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/transport/NetworkLocation.h"
#include "tests/core/NetworkOrder.h"

namespace {

// The helpers build records of both families, and the tests compare, print and copy them through
// GenericDeviceInfo. Byte order differs between them: ip() and lan() convert to network order for
// the older family, while tavi() takes plain host-order numbers. So ip(10, 0, 0, 5) and 0x0A000005
// name the same address, each in the form its own family takes.
uint32_t ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return networkOrder32((uint32_t(a) << 24) | (uint32_t(b) << 16) | (uint32_t(c) << 8) | d);
}

GenericDeviceInfo lan(uint32_t address, uint16_t port) {
    return GenericDeviceInfo(
        orva20_sdk::DeviceInfo(orva20_sdk::LanLocation(address, networkOrder16(port))));
}

GenericDeviceInfo usb(uint8_t bus, uint8_t address) {
    return GenericDeviceInfo(orva20_sdk::DeviceInfo(orva20_sdk::UsbLocation(bus, address)));
}

// A newer-family record as discovery reports it; no model when `model` is null.
GenericDeviceInfo tavi(const char *model, uint32_t hostAddress, uint16_t hostPort,
                       const std::string &name = "scanner") {
    const tavi_sdk::NetworkLocation location =
        tavi_sdk::NetworkLocation::fromHostOrder(hostAddress, hostPort);
    // The location is a local variable passed by pointer, so the returned record needs a copy of
    // its own; CopiesAreDeep reads it after this function has ended.
    tavi_sdk::DeviceInfo info(name, &location);
    // Null leaves the key out, whereas an empty string stores an empty model. DisplayNames covers
    // both.
    if (model) {
        info.properties()["model"] = model;
    }
    info.properties()["serial"] = "S-1";
    return GenericDeviceInfo(info);
}

TEST(GenericDeviceInfo, DisplayNames) {
    struct Case {
        GenericDeviceInfo info;
        std::string expected;
    };
    // 0xC0A80114 is C0, A8, 01, 14, or 192.168.1.20. With a missing or empty model the space
    // before the bracket stays. USB numbers are padded to three digits.
    const Case cases[] = {
        {tavi("TAVI-270", 0xC0A80114, 2104), "TAVI-270 [LAN 192.168.1.20:2104]"},
        {tavi(nullptr, 0x0A000001, 80), " [LAN 10.0.0.1:80]"},
        {tavi("", 0x7F000001, 65535), " [LAN 127.0.0.1:65535]"},
        {usb(1, 5), "ORVA-20B [USB 001:005]"},
        {usb(12, 127), "ORVA-20B [USB 012:127]"},
        {lan(ip(192, 168, 1, 20), 2368), "ORVA-20C [LAN 192.168.1.20:2368]"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.info.displayName(), c.expected);
    }
}

// A null location leaves out the bracket and the space before it.
TEST(GenericDeviceInfo, TaviWithoutNetworkLocationShowsTheModelAlone) {
    tavi_sdk::DeviceInfo info("scanner", nullptr);
    info.properties()["model"] = "TAVI-270";
    const GenericDeviceInfo record(info);
    EXPECT_EQ(record.family(), Tavi);
    EXPECT_EQ(record.displayName(), "TAVI-270");
}

TEST(GenericDeviceInfo, FamiliesAndAccessors) {
    const GenericDeviceInfo older = usb(1, 2);
    EXPECT_EQ(older.family(), Legacy);
    EXPECT_NE(older.legacyInfo(), nullptr);
    EXPECT_EQ(older.taviInfo(), nullptr);
    const GenericDeviceInfo newer = tavi("M", 0x7F000001, 1);
    EXPECT_EQ(newer.family(), Tavi);
    EXPECT_EQ(newer.legacyInfo(), nullptr);
    ASSERT_NE(newer.taviInfo(), nullptr);
    EXPECT_EQ(newer.taviInfo()->properties().at("serial"), "S-1");
}

TEST(GenericDeviceInfo, Equality) {
    // Older LAN devices compare by address only.
    EXPECT_EQ(lan(ip(10, 0, 0, 5), 2368), lan(ip(10, 0, 0, 5), 4000));
    EXPECT_NE(lan(ip(10, 0, 0, 5), 2368), lan(ip(10, 0, 0, 6), 2368));
    // USB devices by bus and address.
    EXPECT_EQ(usb(1, 5), usb(1, 5));
    EXPECT_NE(usb(1, 5), usb(2, 5));
    EXPECT_NE(usb(1, 5), usb(1, 6));
    // Both belong to the older family, so the kind of location has to be compared as well.
    EXPECT_NE(usb(1, 5), lan(ip(10, 0, 0, 5), 2368));
    // Newer devices by address and port; name and properties do not count.
    EXPECT_EQ(tavi("A", 0x0A000005, 2104, "one"), tavi("B", 0x0A000005, 2104, "two"));
    EXPECT_NE(tavi("A", 0x0A000005, 2104), tavi("A", 0x0A000005, 2105));
    EXPECT_NE(tavi("A", 0x0A000005, 2104), tavi("A", 0x0A000006, 2104));
    // Families never compare equal, whatever their locations.
    EXPECT_NE(tavi("A", 0x0A000005, 2368), lan(ip(10, 0, 0, 5), 2368));
    // Checked both ways round, since a comparison that looks only at its left side could pass one
    // order and fail the other.
    EXPECT_NE(lan(ip(10, 0, 0, 5), 2368), tavi("A", 0x0A000005, 2368));
}

TEST(GenericDeviceInfo, CopiesAreDeep) {
    // Held by pointer so that the source can be destroyed while the copy is still in use.
    auto source = std::make_shared<GenericDeviceInfo>(tavi("TAVI-270", 0x7F000001, 2104));
    const GenericDeviceInfo copy(*source);
    EXPECT_NE(copy.taviInfo(), source->taviInfo());
    // If the copy shared its properties with the source, "changed" would show up in its display
    // name below.
    source->taviInfo()->properties()["model"] = "changed";
    source.reset();
    EXPECT_EQ(copy.displayName(), "TAVI-270 [LAN 127.0.0.1:2104]");
    ASSERT_NE(copy.taviInfo()->location(), nullptr);
    EXPECT_EQ(copy.taviInfo()->location()->toString(), "127.0.0.1:2104");

    auto older = std::make_unique<GenericDeviceInfo>(lan(ip(10, 1, 2, 3), 2368));
    // Starts as a USB record, so the assignment has to replace existing contents, not fill an
    // empty object.
    GenericDeviceInfo assigned = usb(1, 1);
    assigned = *older;
    // The source is gone before the checks, so they can rely only on what the assignment copied.
    older.reset();
    EXPECT_EQ(assigned.family(), Legacy);
    EXPECT_EQ(assigned.taviInfo(), nullptr);
    EXPECT_EQ(assigned.displayName(), "ORVA-20C [LAN 10.1.2.3:2368]");
}

}  // namespace
