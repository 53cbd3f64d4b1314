#include "core/settings/SettingCatalogue.h"

#include <cstdlib>

#include "sdk/tavi/device/SettingEntries.h"

namespace {

SettingDescription readOnly(DeviceFamily family, const char *name,
                            SettingKind kind = SettingKind::Text, const char *unit = "") {
    SettingDescription s;
    s.name = name;
    s.family = family;
    s.kind = kind;
    s.unit = unit;
    return s;
}

SettingDescription writable(DeviceFamily family, const char *name, SettingKind kind) {
    SettingDescription s = readOnly(family, name, kind);
    s.writable = true;
    return s;
}

SettingDescription range(DeviceFamily family, const char *name, long minimum, long maximum) {
    SettingDescription s = writable(family, name, SettingKind::Int);
    s.minimum = minimum;
    s.maximum = maximum;
    return s;
}

// The newer family. Network and transport changes apply after a reboot; all that the
// settings dialog changes is kept by "settings/persist". The internal settings (outlier
// filter, background threshold, calibration) are never persisted by the window and stay
// running values.
std::vector<SettingDescription> taviEntries() {
    namespace e = tavi_sdk::entry;
    std::vector<SettingDescription> list;
    list.push_back(readOnly(Tavi, e::kModel));
    list.push_back(readOnly(Tavi, e::kSerial));
    list.push_back(readOnly(Tavi, e::kFirmwareVersion));
    list.push_back(readOnly(Tavi, e::kHardwareVersion));
    list.push_back(readOnly(Tavi, e::kState));
    list.push_back(readOnly(Tavi, e::kMotorFrequency, SettingKind::Real, "Hz"));

    SettingDescription address = writable(Tavi, e::kIpv4Address, SettingKind::Address);
    address.needsReboot = true;
    address.storedByPersist = true;
    list.push_back(address);
    SettingDescription subnet = writable(Tavi, e::kIpv4Subnet, SettingKind::Mask);
    subnet.needsReboot = true;
    subnet.storedByPersist = true;
    list.push_back(subnet);

    // The data channel's settings exist from firmware 0201 on.
    SettingDescription oob = writable(Tavi, e::kOobEnabled, SettingKind::Bool);
    oob.needsReboot = true;
    oob.storedByPersist = true;
    oob.minimumFirmware = "0201";
    list.push_back(oob);
    SettingDescription port = writable(Tavi, e::kOobTargetPort, SettingKind::Port);
    port.needsReboot = true;
    port.storedByPersist = true;
    port.minimumFirmware = "0201";
    list.push_back(port);

    // The motor runs at five speeds only, and the frequency is settable from firmware 0102.
    SettingDescription frequency = range(Tavi, e::kScanFrequency, 10, 30);
    frequency.choices = {10, 15, 20, 25, 30};
    frequency.unit = "Hz";
    frequency.needsReboot = true;
    frequency.storedByPersist = true;
    frequency.minimumFirmware = "0102";
    list.push_back(frequency);

    SettingDescription shadow = writable(Tavi, e::kShadowFilterEnabled, SettingKind::Bool);
    shadow.storedByPersist = true;
    list.push_back(shadow);
    SettingDescription shadowStrength = range(Tavi, e::kShadowFilterStrength, 0, 100);
    shadowStrength.storedByPersist = true;
    list.push_back(shadowStrength);

    list.push_back(writable(Tavi, e::kOutlierFilterEnabled, SettingKind::Bool));
    list.push_back(range(Tavi, e::kOutlierFilterStrength, 0, 100));

    // A threshold on raw intensities, which are 16-bit: scanners report values above 4095
    // and take them back, while the window's slider offers 0 to 4095.
    SettingDescription threshold = range(Tavi, e::kBackgroundIntensityThreshold, 0, 65535);
    threshold.offeredMaximum = 4095;
    threshold.vendor = true;
    list.push_back(threshold);

    SettingDescription calibration = writable(Tavi, e::kCalibrationEnabled, SettingKind::Bool);
    calibration.vendor = true;
    list.push_back(calibration);
    return list;
}

// The older family. Its network fields are stored by the scanner as it takes them and apply
// after a reboot; the calibration offset applies at once and is kept by its own persist
// command.
std::vector<SettingDescription> legacyEntries() {
    std::vector<SettingDescription> list;
    list.push_back(readOnly(Legacy, legacy_entry::kModel));
    list.push_back(readOnly(Legacy, legacy_entry::kSerial));
    auto network = [&](const char *name, SettingKind kind, bool broadcast) {
        SettingDescription s = writable(Legacy, name, kind);
        s.allowBroadcast = broadcast;
        s.needsReboot = true;
        s.storedBySet = true;
        list.push_back(s);
    };
    network(legacy_entry::kNetworkAddress, SettingKind::Address, false);
    network(legacy_entry::kSubnetMask, SettingKind::Mask, false);
    network(legacy_entry::kPeerAddress, SettingKind::Address, true);
    network(legacy_entry::kDataPort, SettingKind::Port, false);

    // The offset travels as a 16-bit field whose range is the scanner's; the window's slider
    // offers 0 to 500.
    SettingDescription offset = range(Legacy, legacy_entry::kCalibrationOffset, 0, 65535);
    offset.offeredMaximum = 500;
    offset.storedByPersist = true;
    list.push_back(offset);
    return list;
}

}  // namespace

namespace setting_catalogue {

const std::vector<SettingDescription> &entries(DeviceFamily family) {
    static const std::vector<SettingDescription> tavi = taviEntries();
    static const std::vector<SettingDescription> older = legacyEntries();
    return family == Tavi ? tavi : older;
}

const SettingDescription *find(DeviceFamily family, const std::string &name) {
    for (const SettingDescription &s : entries(family)) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

const SettingDescription &entry(DeviceFamily family, const char *name) {
    const SettingDescription *described = find(family, name);
    if (described == nullptr) {
        std::abort();
    }
    return *described;
}

}  // namespace setting_catalogue
