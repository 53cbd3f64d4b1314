#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/DeviceFamily.h"
#include "core/settings/SettingDescription.h"

class ConnectedDevice;

// A catalogue entry bound to the device operations that read and write it on a connected
// scanner. Name, range, checks and wording come from the catalogue.
struct Setting : SettingDescription {
    using Kind = SettingKind;
    using Value = SettingValue;
    // 0 on success; otherwise a newer-family result code, or kLegacyFailed.
    using Getter = std::function<int(ConnectedDevice &, Value &)>;
    using Setter = std::function<int(ConnectedDevice &, const Value &)>;
    using Persist = std::function<int(ConnectedDevice &)>;
    static constexpr int kLegacyFailed = -1;

    Getter get;
    Setter set;       // empty: read only
    Persist persist;  // after set: makes the value survive a reboot

    // Every setting of a family, in the order `info` shows them.
    static const std::vector<Setting> &all(DeviceFamily family);
    static const Setting *find(DeviceFamily family, const std::string &name);
};
