#include "core/settings/SettingCatalogue.h"

#include <cstdlib>

#include "sdk/tavi/device/SettingEntries.h"

namespace {

SettingSpec readOnly(DeviceFamily family, const char *name, SettingKind kind = SettingKind::Text,
                     const char *unit = "") {
    SettingSpec s;
    s.name = name;
    s.family = family;
    s.kind = kind;
    s.unit = unit;
    return s;
}

SettingSpec writable(DeviceFamily family, const char *name, SettingKind kind) {
    SettingSpec s = readOnly(family, name, kind);
    s.writable = true;
    return s;
}

SettingSpec range(DeviceFamily family, const char *name, long minimum, long maximum) {
    SettingSpec s = writable(family, name, SettingKind::Int);
    s.minimum = minimum;
    s.maximum = maximum;
    return s;
}

// The newer family. Network and transport changes apply after a reboot; all that the
// settings dialog changes is kept by "settings/persist". The internal settings (outlier
// filter, background threshold, calibration) are never persisted by the window and stay
// running values.
std::vector<SettingSpec> taviEntries() {
    namespace e = tavi_sdk::entry;
    std::vector<SettingSpec> list;
    list.push_back(readOnly(Tavi, e::kModel));
    list.push_back(readOnly(Tavi, e::kSerial));
    list.push_back(readOnly(Tavi, e::kFirmwareVersion));
    list.push_back(readOnly(Tavi, e::kHardwareVersion));
    list.push_back(readOnly(Tavi, e::kState));
    list.push_back(readOnly(Tavi, e::kMotorFrequency, SettingKind::Real, "Hz"));

    SettingSpec address = writable(Tavi, e::kIpv4Address, SettingKind::Address);
    address.needsReboot = true;
    address.storedByPersist = true;
    list.push_back(address);
    SettingSpec subnet = writable(Tavi, e::kIpv4Subnet, SettingKind::Mask);
    subnet.needsReboot = true;
    subnet.storedByPersist = true;
    list.push_back(subnet);

    // The data channel's settings exist from firmware 0201 on.
    SettingSpec oob = writable(Tavi, e::kOobEnabled, SettingKind::Bool);
    oob.needsReboot = true;
    oob.storedByPersist = true;
    oob.minimumFirmware = "0201";
    list.push_back(oob);
    SettingSpec port = writable(Tavi, e::kOobTargetPort, SettingKind::Port);
    port.needsReboot = true;
    port.storedByPersist = true;
    port.minimumFirmware = "0201";
    list.push_back(port);

    // The motor runs at five speeds only, and the frequency is settable from firmware 0102.
    SettingSpec frequency = range(Tavi, e::kScanFrequency, 10, 30);
    frequency.choices = {10, 15, 20, 25, 30};
    frequency.unit = "Hz";
    frequency.needsReboot = true;
    frequency.storedByPersist = true;
    frequency.minimumFirmware = "0102";
    list.push_back(frequency);

    SettingSpec shadow = writable(Tavi, e::kShadowFilterEnabled, SettingKind::Bool);
    shadow.storedByPersist = true;
    list.push_back(shadow);
    SettingSpec shadowStrength = range(Tavi, e::kShadowFilterStrength, 0, 100);
    shadowStrength.storedByPersist = true;
    list.push_back(shadowStrength);

    list.push_back(writable(Tavi, e::kOutlierFilterEnabled, SettingKind::Bool));
    list.push_back(range(Tavi, e::kOutlierFilterStrength, 0, 100));

    // A threshold on raw intensities, which are 16-bit: scanners report values above 4095
    // and take them back, while the window's slider offers 0 to 4095.
    SettingSpec threshold = range(Tavi, e::kBackgroundIntensityThreshold, 0, 65535);
    threshold.offeredMaximum = 4095;
    threshold.vendor = true;
    list.push_back(threshold);

    SettingSpec calibration = writable(Tavi, e::kCalibrationEnabled, SettingKind::Bool);
    calibration.vendor = true;
    list.push_back(calibration);
    return list;
}

// The older family. Its network fields are stored by the scanner as it takes them and apply
// after a reboot; the calibration offset applies at once and is kept by its own persist
// command.
std::vector<SettingSpec> legacyEntries() {
    std::vector<SettingSpec> list;
    list.push_back(readOnly(Legacy, legacy_entry::kModel));
    list.push_back(readOnly(Legacy, legacy_entry::kSerial));
    auto network = [&](const char *name, SettingKind kind, bool broadcast) {
        SettingSpec s = writable(Legacy, name, kind);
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
    SettingSpec offset = range(Legacy, legacy_entry::kCalibrationOffset, 0, 65535);
    offset.offeredMaximum = 500;
    offset.storedByPersist = true;
    list.push_back(offset);
    return list;
}

}  // namespace

namespace setting_catalogue {

const std::vector<SettingSpec> &entries(DeviceFamily family) {
    static const std::vector<SettingSpec> tavi = taviEntries();
    static const std::vector<SettingSpec> older = legacyEntries();
    return family == Tavi ? tavi : older;
}

const SettingSpec *find(DeviceFamily family, const std::string &name) {
    for (const SettingSpec &s : entries(family)) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

const SettingSpec &entry(DeviceFamily family, const std::string &name) {
    const SettingSpec *described = find(family, name);
    if (described == nullptr) {
        std::abort();
    }
    return *described;
}

}  // namespace setting_catalogue
