// Our simulators stand in for real scanners in every other test, so each must take exactly the
// values the settings catalogue says a scanner takes, and refuse the rest, over the wire.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Ipv4Text.h"
#include "core/settings/SettingCatalogue.h"
#include "sdk/orva20/device/Device.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/device/SettingEntries.h"
#include "sdk/tavi/transport/NetworkLocation.h"
#include "tools/orva20_sim/Simulator.h"
#include "tools/tavi_sim/Simulator.h"

namespace {

// Sets just the number; the other members keep their defaults, which is enough for Int and Port
// entries.
SettingValue number(long n) {
    SettingValue v;
    v.number = n;
    return v;
}

// Does not look at the parser's verdict, so pass well-formed addresses only. The value stays in
// the byte order the parser gives, which is the one the setters below are handed.
SettingValue address(const char *text) {
    SettingValue v;
    parseDottedQuad(text, v.address);
    return v;
}

// Values on both sides of every edge of an entry's rule.
std::vector<SettingValue> probes(const SettingDescription &described) {
    std::vector<SettingValue> values;
    // The probes carry no expected verdict. The tests ask the entry's check() for it, so a value
    // may fall on either side of the rule.
    switch (described.kind) {
        case SettingKind::Int:
            // One step outside and one step inside each end: a maximum of 65535 gives 65535 and
            // 65536.
            for (long n : {described.minimum - 1, described.minimum, described.maximum,
                           described.maximum + 1}) {
                values.push_back(number(n));
            }
            // For entries that take listed values, each one and its upper neighbour. The neighbour
            // may itself be a listed value, which does no harm since check() decides.
            for (long c : described.choices) {
                values.push_back(number(c));
                values.push_back(number(c + 1));
            }
            break;
        case SettingKind::Port:
            // Stops at 65535 because the setters cast to 16 bits: 65536 would arrive as 0 and test
            // the wrong value.
            values = {number(0), number(1), number(65535)};
            break;
        case SettingKind::Bool: {
            SettingValue on;
            on.flag = true;
            values = {SettingValue(), on};
            break;
        }
        case SettingKind::Address:
        case SettingKind::Mask:
            for (const char *text : {"10.1.2.3", "0.0.0.0", "255.255.255.255", "127.0.0.1",
                                     "224.0.0.251", "255.255.255.0", "255.0.255.0"}) {
                values.push_back(address(text));
            }
            break;
        // No probes for these kinds: for a writable entry of such a kind the tests check only that
        // it has a setter.
        case SettingKind::Text:
        case SettingKind::Real:
            break;
    }
    return values;
}

using TaviSet = std::function<int(tavi_sdk::Device &, const SettingValue &)>;

// Maps an entry's name to the device call that writes it, so that the test can walk the catalogue
// without knowing the types. Each writable Tavi entry needs a row here, or the test stops at it.
std::map<std::string, TaviSet> taviSetters() {
    namespace e = tavi_sdk::entry;
    using D = tavi_sdk::Device;
    using V = SettingValue;
    // These helpers turn a member function pointer into a TaviSet that picks the matching member
    // of SettingValue. The inner lambda copies the pointer, so it stays valid after this function
    // returns.
    auto integer = [](int (D::*set)(int32_t)) {
        return [set](D &d, const V &v) { return (d.*set)(static_cast<int32_t>(v.number)); };
    };
    auto flag = [](int (D::*set)(bool)) {
        return [set](D &d, const V &v) { return (d.*set)(v.flag); };
    };
    auto ipv4 = [](int (D::*set)(uint32_t)) {
        return [set](D &d, const V &v) { return (d.*set)(v.address); };
    };
    return {
        {e::kIpv4Address, ipv4(&D::setIpv4Address)},
        {e::kIpv4Subnet, ipv4(&D::setIpv4Subnet)},
        {e::kOobEnabled, flag(&D::setOobEnabled)},
        {e::kOobTargetPort,
         [](D &d, const V &v) {
             // The setter takes the port in network order, unlike the catalogue's plain number.
             // The cast loses nothing, as the port probes lie within 0 to 65535.
             return d.setOobTargetPort(networkOrderPort(static_cast<uint16_t>(v.number)));
         }},
        {e::kScanFrequency, integer(&D::setScanFrequency)},
        {e::kShadowFilterEnabled, flag(&D::setShadowFilterEnabled)},
        {e::kShadowFilterStrength, integer(&D::setShadowFilterStrength)},
        {e::kOutlierFilterEnabled, flag(&D::setOutlierFilterEnabled)},
        {e::kOutlierFilterStrength, integer(&D::setOutlierFilterStrength)},
        {e::kBackgroundIntensityThreshold, integer(&D::setBackgroundIntensityThreshold)},
        {e::kCalibrationEnabled, flag(&D::setCalibrationEnabled)},
    };
}

using LegacySet = std::function<bool(orva20_sdk::Device &, const SettingValue &)>;

// Counterpart of taviSetters() for the other family, whose setters return a bool instead of a
// result code.
std::map<std::string, LegacySet> legacySetters() {
    namespace e = legacy_entry;
    using D = orva20_sdk::Device;
    using V = SettingValue;
    auto ipv4 = [](bool (D::*set)(uint32_t)) {
        return [set](D &d, const V &v) { return (d.*set)(v.address); };
    };
    return {
        {e::kNetworkAddress, ipv4(&D::setNetworkAddress)},
        {e::kSubnetMask, ipv4(&D::setSubnetMask)},
        {e::kPeerAddress, ipv4(&D::setPeerAddress)},
        {e::kDataPort,
         [](D &d, const V &v) {
             return d.setDataChannelPort(networkOrderPort(static_cast<uint16_t>(v.number)));
         }},
        {e::kCalibrationOffset,
         [](D &d, const V &v) { return d.setCalibrationOffset(static_cast<uint16_t>(v.number)); }},
    };
}

// Sends each probe of each writable entry to a running simulator and compares the answer with the
// catalogue's check(). A rule changed on one side only shows up as a mismatch here.
TEST(SimulatorConformanceTest, TaviSimulatorTakesWhatTheCatalogueAllows) {
    tavi_sim::SimOptions options;
    options.bindAddress = "127.0.0.1";
    // Port 0 lets the system choose, so parallel runs do not collide; sim.port() gives the real
    // number once start() has run.
    options.port = 0;
    options.bootloaderPort = 0;
    options.controlPort = -1;
    options.announce = false;
    tavi_sim::Simulator sim(options);
    sim.start();
    tavi_sdk::Device device(tavi_sdk::NetworkLocation::fromHostOrder(0x7F000001u, sim.port()));
    ASSERT_EQ(device.open(), tavi_sdk::RESULT_OK);

    const auto setters = taviSetters();
    for (const SettingDescription &described : setting_catalogue::entries(Tavi)) {
        if (!described.writable) {
            continue;
        }
        const auto setter = setters.find(described.name);
        // Stops the test here because the loop below goes through the iterator, which must not be
        // end().
        ASSERT_NE(setter, setters.end()) << described.name << " has no case here";
        for (const SettingValue &value : probes(described)) {
            std::string reason;
            const bool allowed = described.check(value, reason);
            const int result = setter->second(device, value);
            // A refusal has to be RESULT_INVALID_ARGUMENT exactly, so a lost connection or another
            // error does not pass for one.
            EXPECT_EQ(result, allowed ? tavi_sdk::RESULT_OK : tavi_sdk::RESULT_INVALID_ARGUMENT)
                << described.name << " " << described.format(value);
        }
    }
    device.close();
    sim.stop();
}

// Same walk over the Legacy entries. The setters only tell true from false, so the kind of failure
// cannot be compared as it is for Tavi.
TEST(SimulatorConformanceTest, OrvaSimulatorTakesWhatTheCatalogueAllows) {
    orva20_sim::SimulatorConfig config;
    config.bindAddress = "127.0.0.1";
    config.commandPort = 0;
    // Only the command channel is needed here, so no scan data is sent.
    config.streaming = false;
    config.deviceAddress = "192.168.1.20";
    config.peerAddress = "192.168.1.5";
    orva20_sim::Simulator sim(config);
    sim.start();
    orva20_sdk::Device device(orva20_sdk::LanLocation(fromHostOrder(0x7F000001u), 0),
                              sim.commandPort());
    ASSERT_EQ(device.open(), orva20_sdk::Status::Success);

    const auto setters = legacySetters();
    for (const SettingDescription &described : setting_catalogue::entries(Legacy)) {
        if (!described.writable) {
            continue;
        }
        const auto setter = setters.find(described.name);
        ASSERT_NE(setter, setters.end()) << described.name << " has no case here";
        for (const SettingValue &value : probes(described)) {
            // Without this the setter's cast would change the value: 65536 would go out as 0 and
            // -1 as 65535, and the simulator would judge a different number than check() does.
            if ((described.kind == SettingKind::Int || described.kind == SettingKind::Port) &&
                (value.number < 0 || value.number > 65535)) {
                continue;  // the field is 16 bits wide: such a value cannot be sent
            }
            std::string reason;
            EXPECT_EQ(setter->second(device, value), described.check(value, reason))
                << described.name << " " << described.format(value);
        }
    }
    device.close();
    sim.stop();
}

}  // namespace
