/*
 * Counts live browse results per name and interface, and remembers which devices were reported
 * under each name. add and remove move the counts, while markReported filters repeated lookups of
 * the same device. An entry can outlive its results, so that takeReported or unconfirmed can still
 * account for the devices reported under it.
 */
#include "sdk/tavi/discovery/BrowsedInstances.h"

#include <algorithm>

namespace tavi_sdk {

void BrowsedInstances::add(const std::string &name, std::uint32_t interfaceIndex) {
    // Both lookups create what is missing, with a count starting at 0.
    ++instances_[name].results[interfaceIndex];
}

BrowsedInstances::Removal BrowsedInstances::remove(const std::string &name,
                                                   std::uint32_t interfaceIndex) {
    auto instance = instances_.find(name);
    if (instance == instances_.end()) {
        return Removal::Unknown;
    }
    auto &results = instance->second.results;
    auto count = results.find(interfaceIndex);
    if (count == results.end()) {
        return Removal::Unknown;
    }
    // With two results on one interface, the first removal leaves 1 and gives Remaining; the
    // second reaches 0 and drops the interface.
    if (--count->second > 0) {
        return Removal::Remaining;
    }
    results.erase(count);
    // The instance itself stays even when Gone, because its reported devices are still needed by
    // takeReported.
    return results.empty() ? Removal::Gone : Removal::InterfaceGone;
}

bool BrowsedInstances::markReported(const std::string &name, std::uint32_t address,
                                    std::uint16_t port) {
    auto instance = instances_.find(name);
    // A lookup may finish after its browse result was withdrawn; such a late device is refused.
    if (instance == instances_.end() || instance->second.results.empty()) {
        return false;
    }
    auto &reported = instance->second.reported;
    const auto device = std::make_pair(address, port);
    if (std::find(reported.begin(), reported.end(), device) != reported.end()) {
        return false;
    }
    reported.push_back(device);
    return true;
}

std::size_t BrowsedInstances::takeReported(const std::string &name) {
    auto instance = instances_.find(name);
    if (instance == instances_.end()) {
        return 0;
    }
    const std::size_t count = instance->second.reported.size();
    instances_.erase(instance);
    return count;
}

void BrowsedInstances::forgetBrowseResults() {
    for (auto it = instances_.begin(); it != instances_.end();) {
        it->second.results.clear();
        // erase returns the following element, so the loop never advances an erased iterator.
        it = it->second.reported.empty() ? instances_.erase(it) : std::next(it);
    }
}

std::vector<std::string> BrowsedInstances::unconfirmed() const {
    std::vector<std::string> names;
    for (const auto &entry : instances_) {
        if (entry.second.results.empty() && !entry.second.reported.empty()) {
            names.push_back(entry.first);
        }
    }
    return names;
}

}  // namespace tavi_sdk
