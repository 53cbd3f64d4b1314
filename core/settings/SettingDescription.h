#pragma once

#include <string>
#include <vector>

#include "core/DeviceFamily.h"
#include "core/settings/SettingKind.h"
#include "core/settings/SettingValue.h"

// What one scanner setting is: its name, the values it takes and what happens when it changes.
// One entry of the settings catalogue; the dialogs, quillon-cli and the simulators all take
// their ranges, choices and checks from here.
struct SettingDescription {
    std::string name;  // newer family: the entry on the wire; older family: our name for a field
    DeviceFamily family = Tavi;
    SettingKind kind = SettingKind::Text;
    std::string unit;               // shown after numbers, e.g. "Hz"
    long minimum = 0, maximum = 0;  // Int: the values the scanner takes
    long offeredMaximum = 0;        // Int: where the window's slider ends when below maximum
    std::vector<long> choices;      // Int: the only values allowed, when not empty
    bool allowBroadcast = false;    // Address: 255.255.255.255 is valid (a peer, not a host)
    bool writable = false;          // false: read only
    bool vendor = false;            // newer family: the request carries "vendor": true
    bool needsReboot = false;       // the scanner applies a new value after it reboots
    bool storedByPersist = false;   // newer family: "settings/persist" keeps it over a reboot
    bool storedBySet = false;       // the scanner stores the value as it takes it
    std::string minimumFirmware;    // newer family: exists from this firmware on; empty: always

    // Parses and checks `text`; false with the reason, in words, on failure.
    bool parse(const std::string &text, SettingValue &value, std::string &reason) const;
    // Checks a value that did not come from text (a widget's number, a request's value).
    bool check(const SettingValue &value, std::string &reason) const;
    std::string format(const SettingValue &value) const;
    // The allowed values in words, e.g. "10, 15, 20, 25 or 30", "0 to 100", "true or false".
    std::string allowed() const;
    // Whether a scanner that reports `firmware` has this setting. Versions compare as text
    // ("0102" < "0201"); an unread (empty) version has only the settings without a minimum.
    bool availableOn(const std::string &firmware) const;
    // The upper end the window offers on a slider.
    long sliderMaximum() const { return offeredMaximum > 0 ? offeredMaximum : maximum; }
};
