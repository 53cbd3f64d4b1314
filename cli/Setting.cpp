/*
 * Joins the descriptions in the setting catalogue to the device calls that read, write and store
 * each entry. Small helpers wrap the member functions of both device libraries in one common form:
 * a getter fills the matching field of a Value, a setter reads it, and both return 0 for success.
 * The two binding tables map entry names to such pairs, and bind() merges them with the catalogue
 * into complete Setting objects. Callers get these through Setting::all() and Setting::find(),
 * which share lists built once and kept until the program ends.
 */
#include "cli/Setting.h"

#include <cstdlib>
#include <map>

#include "cli/ConnectedDevice.h"
#include "core/Ipv4Text.h"
#include "core/settings/SettingCatalogue.h"
#include "sdk/orva20/device/Device.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/device/SettingEntries.h"

namespace {

using Value = Setting::Value;
using TaviDevice = tavi_sdk::Device;
using LegacyDevice = orva20_sdk::Device;

// Turns the older library's true or false into the result convention of the TAVI calls, where 0 is
// success, so callers can test both families alike.
int legacy(bool ok) {
    return ok ? 0 : Setting::kLegacyFailed;
}

// The operations behind each entry, by the entry's name.
struct Binding {
    Setting::Getter get;
    Setting::Setter set;
};

// Leaves the setter empty, so an entry bound this way can be read but not written.
Binding text(int (TaviDevice::*query)(std::string &)) {
    return {[query](ConnectedDevice &s, Value &v) { return (s.tavi()->*query)(v.text); }, {}};
}

Binding integer(int (TaviDevice::*get)(int32_t &), int (TaviDevice::*set)(int32_t)) {
    return {[get](ConnectedDevice &s, Value &v) {
                // Starts at 0 so that v.number has a defined value even when the call fails
                // without filling it in.
                int32_t n = 0;
                const int r = (s.tavi()->*get)(n);
                v.number = n;
                return r;
            },
            [set](ConnectedDevice &s, const Value &v) {
                // The cast does not check the range. The caller must have validated the number
                // first, as `set` does by parsing before it writes.
                return (s.tavi()->*set)(static_cast<int32_t>(v.number));
            }};
}

Binding boolean(int (TaviDevice::*get)(bool &), int (TaviDevice::*set)(bool)) {
    return {[get](ConnectedDevice &s, Value &v) { return (s.tavi()->*get)(v.flag); },
            [set](ConnectedDevice &s, const Value &v) { return (s.tavi()->*set)(v.flag); }};
}

// The address passes through unchanged in both directions, so Value::address holds network order,
// as the device libraries use it.
Binding address(int (TaviDevice::*get)(uint32_t &), int (TaviDevice::*set)(uint32_t)) {
    return {[get](ConnectedDevice &s, Value &v) { return (s.tavi()->*get)(v.address); },
            [set](ConnectedDevice &s, const Value &v) { return (s.tavi()->*set)(v.address); }};
}

Binding legacyAddress(bool (LegacyDevice::*get)(uint32_t &), bool (LegacyDevice::*set)(uint32_t)) {
    return {[get](ConnectedDevice &s, Value &v) { return legacy((s.legacy()->*get)(v.address)); },
            [set](ConnectedDevice &s, const Value &v) {
                return legacy((s.legacy()->*set)(v.address));
            }};
}

// The keys must equal the catalogue's entry names, because bind() looks them up by name. Entries
// with an empty second operation have no setter.
std::map<std::string, Binding> taviBindings() {
    namespace e = tavi_sdk::entry;
    return {
        {e::kModel, text(&TaviDevice::queryModel)},
        {e::kSerial, text(&TaviDevice::querySerial)},
        {e::kFirmwareVersion, text(&TaviDevice::queryFirmwareVersion)},
        {e::kHardwareVersion, text(&TaviDevice::queryHardwareVersion)},
        {e::kState, text(&TaviDevice::queryState)},
        {e::kMotorFrequency,
         {[](ConnectedDevice &s, Value &v) { return s.tavi()->queryMotorFrequency(v.real); }, {}}},
        {e::kIpv4Address, address(&TaviDevice::getIpv4Address, &TaviDevice::setIpv4Address)},
        {e::kIpv4Subnet, address(&TaviDevice::getIpv4Subnet, &TaviDevice::setIpv4Subnet)},
        {e::kOobEnabled, boolean(&TaviDevice::getOobEnabled, &TaviDevice::setOobEnabled)},
        {e::kOobTargetPort,
         {[](ConnectedDevice &s, Value &v) {
              // The device gives the port in network order, while Value::number holds the ordinary
              // number. Port 8080 is 0x1F90; a little-endian computer sees it in network order as
              // 0x901F, or 36895, until it is converted.
              uint16_t port = 0;
              const int r = s.tavi()->getOobTargetPort(port);
              v.number = portNumber(port);
              return r;
          },
          [](ConnectedDevice &s, const Value &v) {
              // The reverse of the getter: first cut to 16 bits, then put in network order. A
              // number above 65535 would wrap, 65616 becoming 80, so the range has to be checked
              // beforehand.
              return s.tavi()->setOobTargetPort(networkOrderPort(static_cast<uint16_t>(v.number)));
          }}},
        {e::kScanFrequency, integer(&TaviDevice::getScanFrequency, &TaviDevice::setScanFrequency)},
        {e::kShadowFilterEnabled,
         boolean(&TaviDevice::getShadowFilterEnabled, &TaviDevice::setShadowFilterEnabled)},
        {e::kShadowFilterStrength,
         integer(&TaviDevice::getShadowFilterStrength, &TaviDevice::setShadowFilterStrength)},
        {e::kOutlierFilterEnabled,
         boolean(&TaviDevice::getOutlierFilterEnabled, &TaviDevice::setOutlierFilterEnabled)},
        {e::kOutlierFilterStrength,
         integer(&TaviDevice::getOutlierFilterStrength, &TaviDevice::setOutlierFilterStrength)},
        {e::kBackgroundIntensityThreshold, integer(&TaviDevice::getBackgroundIntensityThreshold,
                                                   &TaviDevice::setBackgroundIntensityThreshold)},
        {e::kCalibrationEnabled,
         boolean(&TaviDevice::getCalibrationEnabled, &TaviDevice::setCalibrationEnabled)},
    };
}

std::map<std::string, Binding> legacyBindings() {
    namespace e = legacy_entry;
    return {
        {e::kModel,
         {[](ConnectedDevice &s, Value &v) {
              // Taken from the connection object rather than through the device handle, and
              // reported as success in every case.
              v.text = s.model();
              return 0;
          },
          {}}},
        {e::kSerial,
         {[](ConnectedDevice &s, Value &v) {
              std::string serial;
              const bool ok = s.legacy()->getSerialNumber(serial);
              // The text is filled in even after a failed read, so the returned code, not the
              // text, tells whether it counts.
              v.text = untilZero(serial);
              return legacy(ok);
          },
          {}}},
        {e::kNetworkAddress,
         legacyAddress(&LegacyDevice::getNetworkAddress, &LegacyDevice::setNetworkAddress)},
        {e::kSubnetMask, legacyAddress(&LegacyDevice::getSubnetMask, &LegacyDevice::setSubnetMask)},
        {e::kPeerAddress,
         legacyAddress(&LegacyDevice::getPeerAddress, &LegacyDevice::setPeerAddress)},
        {e::kDataPort,
         {[](ConnectedDevice &s, Value &v) {
              // Network order here too, as with the TAVI port, but the outcome is a bool that
              // legacy() converts.
              uint16_t port = 0;
              const bool ok = s.legacy()->getDataChannelPort(port);
              v.number = portNumber(port);
              return legacy(ok);
          },
          [](ConnectedDevice &s, const Value &v) {
              return legacy(s.legacy()->setDataChannelPort(
                  networkOrderPort(static_cast<uint16_t>(v.number))));
          }}},
        {e::kCalibrationOffset,
         {[](ConnectedDevice &s, Value &v) {
              uint32_t offset = 0;
              const bool ok = s.legacy()->getCalibrationOffset(offset);
              v.number = static_cast<long>(offset);
              return legacy(ok);
          },
          [](ConnectedDevice &s, const Value &v) {
              // The offset is read as 32 bits but written as 16, so a value to write must lie
              // between 0 and 65535; the cast would turn 65537 into 1.
              return legacy(s.legacy()->setCalibrationOffset(static_cast<uint16_t>(v.number)));
          }}},
    };
}

// The catalogue's entries of a family, each bound to its operations; an entry without
// operations is a programming error.
std::vector<Setting> bind(DeviceFamily family) {
    const std::map<std::string, Binding> bindings =
        family == Tavi ? taviBindings() : legacyBindings();
    std::vector<Setting> list;
    // The catalogue decides which entries exist and in what order. A binding without a catalogue
    // entry is ignored, whereas a catalogue entry without a binding stops the program.
    for (const SettingDescription &described : setting_catalogue::entries(family)) {
        const auto it = bindings.find(described.name);
        if (it == bindings.end()) {
            std::abort();
        }
        Setting s;
        // Copies only the descriptive base part of the Setting; the operations are filled in
        // separately below.
        static_cast<SettingDescription &>(s) = described;
        s.get = it->second.get;
        s.set = it->second.set;
        // For other entries persist stays empty, which is how `set` knows that there is no
        // separate store step.
        if (described.storedByPersist) {
            if (family == Tavi) {
                s.persist = [](ConnectedDevice &scanner) {
                    return scanner.tavi()->persistSettings();
                };
            } else {
                // Stores the calibration offset and nothing else, so of this family's entries only
                // that one may be marked storedByPersist.
                s.persist = [](ConnectedDevice &scanner) {
                    return legacy(scanner.legacy()->persistCalibrationOffset());
                };
            }
        }
        list.push_back(s);
    }
    return list;
}

}  // namespace

// Both lists are built on the first call, whichever family is asked for, so a missing binding in
// either one shows at once. They are not changed afterwards, and the language guarantees that
// threads calling at the same time build them only once.
const std::vector<Setting> &Setting::all(DeviceFamily family) {
    static const std::vector<Setting> tavi = bind(Tavi);
    static const std::vector<Setting> older = bind(Legacy);
    return family == Tavi ? tavi : older;
}

// Compares the full name exactly, including case, and returns null when nothing matches. The
// pointer leads into the shared list, so it stays valid and the caller must not delete it.
const Setting *Setting::find(DeviceFamily family, const std::string &name) {
    for (const Setting &s : all(family)) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}
