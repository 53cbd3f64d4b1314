// Parsing the scanner addresses users type: every form, defaults, canonical text, and the
// mistakes that must be refused with a reason rather than guessed at.

#include <gtest/gtest.h>

#include "core/DeviceAddress.h"

namespace {

using Kind = DeviceAddress::Kind;

// The tests feed text to DeviceAddress::parse, which returns true and fills the address, or
// returns false and fills the error. Accepted text is also printed back with toString(), which
// must give one fixed spelling however it was typed.
TEST(DeviceAddressTest, AcceptsEveryFormAndPrintsItCanonically) {
    struct Case {
        const char *text;
        Kind kind;
        const char *host;
        uint16_t port;
        const char *canonical;
    } cases[] = {
        {"tavi://192.168.10.20", Kind::Tavi, "192.168.10.20", 2104, "tavi://192.168.10.20:2104"},
        {"TAVI://10.0.0.1:3000", Kind::Tavi, "10.0.0.1", 3000, "tavi://10.0.0.1:3000"},
        {"tavi://scanner-3.local", Kind::Tavi, "scanner-3.local", 2104,
         "tavi://scanner-3.local:2104"},
        {"orva20://192.168.10.30", Kind::Legacy, "192.168.10.30", 8200, "orva20://192.168.10.30"},
        {"orva20://127.0.0.1:28200", Kind::Legacy, "127.0.0.1", 28200, "orva20://127.0.0.1:28200"},
        {"TAVI Simulator", Kind::Name, "", 0, "TAVI Simulator"},
        {"SIM-000001", Kind::Name, "", 0, "SIM-000001"},
    };
    for (const Case &c : cases) {
        // A new object for each case, so that nothing left from the one before can satisfy a
        // check.
        DeviceAddress address;
        std::string error;
        ASSERT_TRUE(DeviceAddress::parse(c.text, address, error)) << c.text << ": " << error;
        EXPECT_EQ(address.kind, c.kind) << c.text;
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
        // A tavi address prints its port even when it is the default 2104, whereas an orva20
        // address drops 8200 and keeps others such as 28200.
        EXPECT_EQ(address.toString(), c.canonical) << c.text;
    }
}

TEST(DeviceAddressTest, ReadsUsbBusAndAddress) {
    DeviceAddress address;
    std::string error;
    ASSERT_TRUE(DeviceAddress::parse("usb://1:12", address, error)) << error;
    EXPECT_EQ(address.kind, Kind::Usb);
    EXPECT_EQ(address.bus, 1);
    EXPECT_EQ(address.address, 12);
    // Bus and address are padded to three digits, so 1:12 becomes 001:012.
    EXPECT_EQ(address.toString(), "usb://001:012");
}

TEST(DeviceAddressTest, RefusesMalformedAddressesWithAReason) {
    // 65536 is one more than 16 bits hold, and 256 one more than a byte. The http address is
    // refused, not taken as a scanner name.
    const char *bad[] = {
        "",
        "tavi://",
        "tavi://host:0",
        "tavi://host:65536",
        "tavi://host:12a",
        "tavi://bad host",
        "orva20://:8200",
        "usb://1",
        "usb://256:1",
        "usb://1:0",
        "usb://a:b",
        "http://192.168.10.20",
    };
    for (const char *text : bad) {
        DeviceAddress address;
        // A marker: a failed parse must leave the caller's address as it was.
        address.name = "untouched";
        std::string error;
        EXPECT_FALSE(DeviceAddress::parse(text, address, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(address.name, "untouched") << text;
    }
}

}  // namespace
