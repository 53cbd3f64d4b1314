#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/DeviceFamily.h"

class Scanner;

// One value a scanner reports or takes, by the name its protocol uses (newer family) or by a
// documented name for one of its fields (older family), with the rules `set` checks before
// anything goes on the wire.
struct Setting {
    enum class Kind { Text, Real, Int, Bool, Address, Mask, Port };

    // A value in every form a setting may have; `kind` says which one counts.
    struct Value {
        long number = 0;
        bool flag = false;
        uint32_t address = 0;  // network byte order
        double real = 0;
        std::string text;
    };
    // 0 on success; otherwise a newer-family result code, or kLegacyFailed.
    using Getter = std::function<int(Scanner &, Value &)>;
    using Setter = std::function<int(Scanner &, const Value &)>;
    using Persist = std::function<int(Scanner &)>;
    static constexpr int kLegacyFailed = -1;

    std::string name;
    Kind kind = Kind::Text;
    std::string unit;               // shown after numbers, e.g. "Hz"
    long minimum = 0, maximum = 0;  // Int
    std::vector<long> choices;      // Int: the only values allowed, when not empty
    bool allowBroadcast = false;    // Address: 255.255.255.255 is a valid value
    bool needsReboot = false;       // the scanner applies a new value after it reboots
    Getter get;
    Setter set;                // empty: read only
    Persist persist;           // after set: makes the value survive a reboot
    bool storedBySet = false;  // the setter itself stores the value

    // Parses and checks `text`; false with the reason.
    bool parse(const std::string &text, Value &value, std::string &reason) const;
    std::string format(const Value &value) const;
    // The allowed values in words, e.g. "10, 15, 20, 25 or 30", "0 to 100", "true or false".
    std::string allowed() const;

    // Every setting of a family, in the order `info` shows them.
    static const std::vector<Setting> &all(DeviceFamily family);
    static const Setting *find(DeviceFamily family, const std::string &name);
};
