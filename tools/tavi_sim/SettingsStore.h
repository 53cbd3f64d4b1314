#pragma once

#include <map>
#include <mutex>
#include <string>

#include <rapidjson/document.h>

#include "core/settings/SettingDescription.h"
#include "tools/tavi_sim/SimOptions.h"

namespace tavi_sim {

// The device's settings: running values that "settings/set" changes, persisted values that
// "settings/persist" stores and a reboot brings back, and the values in effect (a setting that
// needs a reboot takes effect only then). Thread-safe.
class SettingsStore {
public:
    explicit SettingsStore(const SimOptions &options);

    bool has(const std::string &entry) const;
    // Entries only reachable with "vendor": true.
    bool vendorOnly(const std::string &entry) const;
    // Running value as JSON; false for an unknown entry.
    bool get(const std::string &entry, rapidjson::Value &out,
             rapidjson::Document::AllocatorType &allocator) const;
    // Checks the value against the settings catalogue and sets the running value; returns 0 or
    // a JSON-RPC error code (-32602).
    int set(const std::string &entry, const rapidjson::Value &value);
    void persist();
    // A reboot: running values become the persisted ones.
    void reload();

    int intValue(const std::string &entry, bool persisted = false) const;
    // The value the scanner runs on: a setting that the catalogue says needs a reboot keeps
    // its old value here until the next reboot, whatever "settings/set" changed.
    int effectiveInt(const std::string &entry) const;
    bool boolValue(const std::string &entry, bool persisted = false) const;
    std::string stringValue(const std::string &entry, bool persisted = false) const;

private:
    enum class Kind { Int, Bool, Address };
    struct Value {
        Kind kind = Kind::Int;
        int number = 0;  // Int and Bool
        std::string text;
    };
    struct Entry {
        Kind kind;
        const SettingDescription *described;  // the values it takes
    };

    const Value *find(const std::string &entry, bool persisted) const;

    std::map<std::string, Entry> entries_;
    mutable std::mutex mutex_;
    std::map<std::string, Value> running_;
    std::map<std::string, Value> persisted_;
    std::map<std::string, Value> effective_;
};

}  // namespace tavi_sim
