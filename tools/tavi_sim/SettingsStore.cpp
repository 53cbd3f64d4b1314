#include "tools/tavi_sim/SettingsStore.h"

#include <asio/ip/address_v4.hpp>

namespace tavi_sim {

SettingsStore::SettingsStore(const SimOptions &options) {
    entries_ = {
        {"connectivity.network.ipv4.address", {Kind::Address, 0, 0, false}},
        {"connectivity.network.ipv4.subnet", {Kind::Address, 0, 0, false}},
        {"transport.oob.enabled", {Kind::Bool, 0, 1, false}},
        {"transport.oob.targetPort", {Kind::Int, 1, 65535, false}},
        {"scan.frequency", {Kind::Int, 10, 30, false}},
        {"filters.shadowFilter.enabled", {Kind::Bool, 0, 1, false}},
        {"filters.shadowFilter.strength", {Kind::Int, 0, 100, false}},
        {"filters.outlierFilter.enabled", {Kind::Bool, 0, 1, false}},
        {"filters.outlierFilter.strength", {Kind::Int, 0, 100, false}},
        {"rangefinder.backgroundIntensityThreshold", {Kind::Int, 0, 65535, true}},
        {"calibration.enabled", {Kind::Bool, 0, 1, true}},
    };
    auto address = [](const std::string &text) { return Value{Kind::Address, 0, text}; };
    auto number = [](int v) { return Value{Kind::Int, v, {}}; };
    auto flag = [](bool v) { return Value{Kind::Bool, v ? 1 : 0, {}}; };
    running_ = {
        {"connectivity.network.ipv4.address", address(options.ipv4Address)},
        {"connectivity.network.ipv4.subnet", address(options.ipv4Subnet)},
        {"transport.oob.enabled", flag(options.oobEnabled)},
        {"transport.oob.targetPort", number(options.oobTargetPort)},
        {"scan.frequency", number(options.scanFrequency)},
        {"filters.shadowFilter.enabled", flag(true)},
        {"filters.shadowFilter.strength", number(50)},
        {"filters.outlierFilter.enabled", flag(false)},
        {"filters.outlierFilter.strength", number(30)},
        {"rangefinder.backgroundIntensityThreshold", number(400)},
        {"calibration.enabled", flag(true)},
    };
    persisted_ = running_;
}

bool SettingsStore::has(const std::string &entry) const {
    return entries_.count(entry) != 0;
}

bool SettingsStore::vendorOnly(const std::string &entry) const {
    const auto it = entries_.find(entry);
    return it != entries_.end() && it->second.vendor;
}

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
            out.SetString(value->text.c_str(), static_cast<rapidjson::SizeType>(value->text.size()),
                          allocator);
            break;
    }
    return true;
}

int SettingsStore::set(const std::string &entry, const rapidjson::Value &value) {
    constexpr int kInvalidParams = -32602;
    const auto it = entries_.find(entry);
    if (it == entries_.end())
        return kInvalidParams;
    const Entry &rule = it->second;
    Value next{rule.kind, 0, {}};
    switch (rule.kind) {
        case Kind::Int:
            if (!value.IsInt() || value.GetInt() < rule.minimum || value.GetInt() > rule.maximum) {
                return kInvalidParams;
            }
            next.number = value.GetInt();
            break;
        case Kind::Bool:
            if (!value.IsBool())
                return kInvalidParams;
            next.number = value.GetBool() ? 1 : 0;
            break;
        case Kind::Address: {
            if (!value.IsString())
                return kInvalidParams;
            asio::error_code error;
            const auto parsed = asio::ip::make_address_v4(value.GetString(), error);
            if (error)
                return kInvalidParams;
            next.text = parsed.to_string();
            break;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    running_[entry] = next;
    return 0;
}

void SettingsStore::persist() {
    std::lock_guard<std::mutex> lock(mutex_);
    persisted_ = running_;
}

void SettingsStore::reload() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = persisted_;
}

int SettingsStore::intValue(const std::string &entry, bool persisted) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Value *value = find(entry, persisted);
    return value ? value->number : 0;
}

bool SettingsStore::boolValue(const std::string &entry, bool persisted) const {
    return intValue(entry, persisted) != 0;
}

std::string SettingsStore::stringValue(const std::string &entry, bool persisted) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Value *value = find(entry, persisted);
    return value ? value->text : std::string();
}

}  // namespace tavi_sim
