/*
 * Holds the simulated device's settings in three maps: running, persisted and effective. The
 * constructor takes the known entries from the catalogue and the start values from the options;
 * set() checks a value and changes the running one, persist() copies running to persisted, and
 * reload() copies that back to running and effective. To have a reboot-bound value in effect, a
 * client therefore needs set, persist and a reboot, in that order. One mutex guards the three
 * value maps, while entries_ is filled once and read without it.
 */
#include "tools/tavi_sim/SettingsStore.h"

#include "core/Ipv4Text.h"
#include "core/settings/SettingCatalogue.h"
#include "sdk/tavi/device/SettingEntries.h"

namespace tavi_sim {

SettingsStore::SettingsStore(const SimOptions &options) {
    // The settings this scanner has and the values each takes are the catalogue's.
    for (const SettingDescription &described : setting_catalogue::entries(Tavi)) {
        // Read-only settings are left out, so has() reports them as unknown and set() refuses
        // them.
        if (!described.writable) {
            continue;
        }
        // Addresses and masks are both kept as text; any kind not named here is handled as an
        // integer.
        const Kind kind =
            described.kind == SettingKind::Bool ? Kind::Bool
            : described.kind == SettingKind::Address || described.kind == SettingKind::Mask
                ? Kind::Address
                : Kind::Int;
        // Keeps a pointer to the description, so the catalogue's entry must outlive this store.
        entries_.emplace(described.name, Entry{kind, &described});
    }
    auto address = [](const std::string &text) { return Value{Kind::Address, 0, text}; };
    auto number = [](int v) { return Value{Kind::Int, v, {}}; };
    auto flag = [](bool v) { return Value{Kind::Bool, v ? 1 : 0, {}}; };
    namespace entry = tavi_sdk::entry;
    running_ = {
        {entry::kIpv4Address, address(options.ipv4Address)},
        {entry::kIpv4Subnet, address(options.ipv4Subnet)},
        {entry::kOobEnabled, flag(options.oobEnabled)},
        {entry::kOobTargetPort, number(options.oobTargetPort)},
        {entry::kScanFrequency, number(options.scanFrequency)},
        {entry::kShadowFilterEnabled, flag(true)},
        {entry::kShadowFilterStrength, number(50)},
        {entry::kOutlierFilterEnabled, flag(false)},
        {entry::kOutlierFilterStrength, number(30)},
        {entry::kBackgroundIntensityThreshold, number(400)},
        {entry::kCalibrationEnabled, flag(true)},
    };
    // All three start equal, so a reboot without an earlier persist returns to the start options.
    persisted_ = running_;
    effective_ = running_;
}

bool SettingsStore::has(const std::string &entry) const {
    return entries_.count(entry) != 0;
}

bool SettingsStore::vendorOnly(const std::string &entry) const {
    const auto it = entries_.find(entry);
    return it != entries_.end() && it->second.described->vendor;
}

// The caller must hold mutex_ and finish with the pointer before releasing it, as set() or
// reload() may change or replace the value.
const SettingsStore::Value *SettingsStore::find(const std::string &entry, bool persisted) const {
    const auto &values = persisted ? persisted_ : running_;
    const auto it = values.find(entry);
    return it == values.end() ? nullptr : &it->second;
}

bool SettingsStore::get(const std::string &entry, rapidjson::Value &out,
                        rapidjson::Document::AllocatorType &allocator) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Value *value = find(entry, false);
    if (value == nullptr)
        return false;
    switch (value->kind) {
        case Kind::Int:
            out.SetInt(value->number);
            break;
        case Kind::Bool:
            out.SetBool(value->number != 0);
            break;
        case Kind::Address:
            // Passing the allocator makes rapidjson copy the text, so the result no longer depends
            // on the map once the lock is gone.
            out.SetString(value->text.c_str(), static_cast<rapidjson::SizeType>(value->text.size()),
                          allocator);
            break;
    }
    return true;
}

// The whole check runs before the lock and before any map is touched, so a refused value changes
// nothing.
int SettingsStore::set(const std::string &entry, const rapidjson::Value &value) {
    constexpr int kInvalidParams = -32602;
    const auto it = entries_.find(entry);
    if (it == entries_.end())
        return kInvalidParams;
    const Entry &rule = it->second;
    Value next{rule.kind, 0, {}};
    SettingValue checked;
    std::string reason;
    switch (rule.kind) {
        case Kind::Int:
            // IsInt() refuses strings and numbers outside the int range, and also 15.0, which
            // rapidjson reads as a double.
            if (!value.IsInt()) {
                return kInvalidParams;
            }
            checked.number = value.GetInt();
            if (!rule.described->check(checked, reason)) {
                return kInvalidParams;
            }
            next.number = value.GetInt();
            break;
        case Kind::Bool:
            if (!value.IsBool()) {
                return kInvalidParams;
            }
            next.number = value.GetBool() ? 1 : 0;
            break;
        case Kind::Address:
            // The type test must come first, because GetString() requires a string.
            if (!value.IsString() || !rule.described->parse(value.GetString(), checked, reason)) {
                return kInvalidParams;
            }
            // Stores the parsed address written out again rather than the client's own text, so
            // later reads see one uniform form.
            next.text = dottedQuad(checked.address);
            break;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    running_[entry] = next;
    // When an entry needs a reboot and goes from 15 to 25, intValue() returns 25 at once while
    // effectiveInt() stays at 15. A reboot without persist brings both back to 15.
    if (!rule.described->needsReboot) {
        effective_[entry] = next;
    }
    return 0;
}

// Takes over the running values, including those still waiting for a reboot to take effect.
void SettingsStore::persist() {
    std::lock_guard<std::mutex> lock(mutex_);
    persisted_ = running_;
}

void SettingsStore::reload() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = persisted_;
    // This is where reboot-bound settings take effect. It must follow the line above, or the
    // effective values would come from before the reload.
    effective_ = running_;
}

// Returns 0 for an unknown entry and also for an address, whose number is never set.
int SettingsStore::effectiveInt(const std::string &entry) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = effective_.find(entry);
    return it == effective_.end() ? 0 : it->second.number;
}

int SettingsStore::intValue(const std::string &entry, bool persisted) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Value *value = find(entry, persisted);
    return value ? value->number : 0;
}

bool SettingsStore::boolValue(const std::string &entry, bool persisted) const {
    // Takes no lock of its own: intValue() locks, and std::mutex must not be locked twice by one
    // thread.
    return intValue(entry, persisted) != 0;
}

// Returns a copy made under the lock; integer and boolean entries give an empty string, since
// their text is unused.
std::string SettingsStore::stringValue(const std::string &entry, bool persisted) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Value *value = find(entry, persisted);
    return value ? value->text : std::string();
}

}  // namespace tavi_sim
