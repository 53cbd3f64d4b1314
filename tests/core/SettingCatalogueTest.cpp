// The settings catalogue's one rule per kind of value, and the one IPv4 text rule that the
// window and quillon-cli share.
#include <string>

#include <gtest/gtest.h>

#include "core/Ipv4Text.h"
#include "core/settings/SettingCatalogue.h"
#include "sdk/tavi/device/SettingEntries.h"

namespace {

// Checks both results of parseDottedQuad for each text: the verdict, and the address, which is
// written on success and must stay untouched on failure.
TEST(Ipv4TextTest, OneRuleForTypedAddresses) {
    struct Case {
        const char *text;
        bool ok;
        std::uint32_t host;
    } cases[] = {
        {"192.168.10.161", true, 0xC0A80AA1u},
        {"192.168.001.010", true, 0xC0A8010Au},  // leading zeros are decimal
        {" 10.0.0.1 ", true, 0x0A000001u},
        {"255.255.255.255", true, 0xFFFFFFFFu},
        {"...", false, 0},  // an empty masked field
        {"", false, 0},
        {"1.2.3.", false, 0},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"300.1.1.1", false, 0},
        {"1.2.3.x", false, 0},
        {"1.2.3.0004", false, 0},
        {"1..2.3", false, 0},
    };
    for (const Case &c : cases) {
        // A marker that no row expects, so a parser that writes before it has seen the whole text
        // is caught.
        std::uint32_t address = 0x12345678u;
        EXPECT_EQ(parseDottedQuad(c.text, address), c.ok) << c.text;
        if (c.ok) {
            // The parsed value goes through hostOrder first, as the table is in host order and the
            // parser's output need not be.
            EXPECT_EQ(hostOrder(address), c.host) << c.text;
        } else {
            EXPECT_EQ(address, 0x12345678u) << c.text << ": left alone";
        }
    }
    // The way back from number to text, with the same address as the first row.
    EXPECT_EQ(dottedQuad(fromHostOrder(0xC0A80AA1u)), "192.168.10.161");
}

TEST(SettingCatalogueTest, TypedValuesAreCheckedByTheEntrysRule) {
    namespace e = tavi_sdk::entry;
    struct Case {
        DeviceFamily family;
        const char *entry;
        const char *text;
        bool ok;
    } cases[] = {
        {Tavi, e::kScanFrequency, "25", true},
        {Tavi, e::kScanFrequency, "17", false},
        {Tavi, e::kScanFrequency, "12", false},
        {Tavi, e::kOobTargetPort, "2368", true},
        {Tavi, e::kOobTargetPort, "65535", true},
        {Tavi, e::kOobTargetPort, "70000", false},  // never reduced to 4464
        {Tavi, e::kOobTargetPort, "", false},       // never 0
        {Tavi, e::kOobTargetPort, "0", false},
        {Tavi, e::kOobTargetPort, "+80", false},
        {Tavi, e::kOobTargetPort, "24x", false},
        {Tavi, e::kIpv4Address, "10.1.2.3", true},
        {Tavi, e::kIpv4Address, "0.0.0.0", false},
        {Tavi, e::kIpv4Address, "255.255.255.255", false},
        {Tavi, e::kIpv4Address, "127.0.0.1", false},
        {Tavi, e::kIpv4Address, "224.0.0.251", false},
        {Tavi, e::kIpv4Subnet, "255.255.255.0", true},
        {Tavi, e::kIpv4Subnet, "255.0.255.0", false},
        {Tavi, e::kIpv4Subnet, "255.255.255.255", false},
        {Tavi, e::kBackgroundIntensityThreshold, "65535", true},
        {Tavi, e::kBackgroundIntensityThreshold, "65536", false},
        {Tavi, e::kShadowFilterStrength, "100", true},
        {Tavi, e::kShadowFilterStrength, "-1", false},
        {Tavi, e::kCalibrationEnabled, "off", true},
        {Tavi, e::kCalibrationEnabled, "maybe", false},
        {Tavi, e::kSerial, "X", false},
        {Legacy, legacy_entry::kPeerAddress, "255.255.255.255", true},
        {Legacy, legacy_entry::kPeerAddress, "0.0.0.0", false},
        {Legacy, legacy_entry::kDataPort, "70000", false},
        {Legacy, legacy_entry::kCalibrationOffset, "700", true},
        {Legacy, legacy_entry::kCalibrationOffset, "65536", false},
    };
    for (const Case &c : cases) {
        const SettingDescription &described = setting_catalogue::entry(c.family, c.entry);
        // New for each row, so a reason left by an earlier row cannot satisfy the check below.
        SettingValue value;
        std::string reason;
        EXPECT_EQ(described.parse(c.text, value, reason), c.ok) << c.entry << " " << c.text;
        if (!c.ok) {
            // A refusal must name the entry, so that the message makes sense on its own.
            EXPECT_NE(reason.find(c.entry), std::string::npos) << reason;
        }
    }
}

// Text order equals version order here because the versions are four digits with leading zeros:
// "0102" sorts before "0200", and that before "0201". The empty string sorts before them all, so
// an unknown firmware leaves a gated setting unavailable.
TEST(SettingCatalogueTest, FirmwareGatesCompareVersionsAsText) {
    const SettingDescription &frequency =
        setting_catalogue::entry(Tavi, tavi_sdk::entry::kScanFrequency);
    const SettingDescription &port =
        setting_catalogue::entry(Tavi, tavi_sdk::entry::kOobTargetPort);
    const SettingDescription &strength =
        setting_catalogue::entry(Tavi, tavi_sdk::entry::kShadowFilterStrength);
    struct Case {
        const char *firmware;
        // Expected availability of the scan frequency, which opens at 0102, and of the target
        // port, which is still closed at 0200 and open at 0201.
        bool frequency, transport;
    } cases[] = {{"", false, false},    {"0101", false, false}, {"0102", true, false},
                 {"0200", true, false}, {"0201", true, true},   {"0300", true, true}};
    for (const Case &c : cases) {
        EXPECT_EQ(frequency.availableOn(c.firmware), c.frequency) << c.firmware;
        EXPECT_EQ(port.availableOn(c.firmware), c.transport) << c.firmware;
        // This entry has no gate, so it is available even when the firmware is the empty string.
        EXPECT_TRUE(strength.availableOn(c.firmware));
    }
}

// The slider's end and the largest accepted value are separate limits. A threshold of 65535 can be
// typed, though the slider stops at 4095.
TEST(SettingCatalogueTest, SlidersOfferWhatTheWindowShowsWithinWhatTheScannerTakes) {
    const SettingDescription &threshold =
        setting_catalogue::entry(Tavi, tavi_sdk::entry::kBackgroundIntensityThreshold);
    EXPECT_EQ(threshold.sliderMaximum(), 4095);
    EXPECT_EQ(threshold.maximum, 65535);
    // Same split for Legacy: the typed offset 700 accepted in the test above lies beyond the
    // slider's 500.
    const SettingDescription &offset =
        setting_catalogue::entry(Legacy, legacy_entry::kCalibrationOffset);
    EXPECT_EQ(offset.sliderMaximum(), 500);
    EXPECT_EQ(offset.maximum, 65535);
    // An unknown name gives a null pointer from find(), so its callers have to test the result.
    EXPECT_EQ(setting_catalogue::find(Tavi, "no.such.entry"), nullptr);
}

}  // namespace
