/*
 * Keeps two records for each instance name: a count of live browse results per interface, and the
 * devices already reported. Results come in through add and go out through remove; markReported
 * filters repeated look-up answers in between, and takeReported hands back the devices once a name
 * is gone. The two records can outlive each other: forgetBrowseResults drops the counts but keeps
 * reported devices, which unconfirmed then lists until add sees the name again. The class does no
 * locking of its own.
 */
#include "sdk/tavi/discovery/BrowsedInstances.h"

#include <algorithm>

namespace tavi_sdk {

void BrowsedInstances::add(const std::string &name, std::uint32_t interfaceIndex,
                           const std::string &regtype, const std::string &domain) {
    Instance &instance = instances_[name];
    // A new interface starts at zero, so its first result makes the count 1.
    ++instance.results[interfaceIndex];
    instance.regtype = regtype;
    instance.domain = domain;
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
    // After two adds on one interface, the first removal returns Remaining and the second goes on
    // to erase the count.
    if (--count->second > 0) {
        return Removal::Remaining;
    }
    // Zero counts are erased so that an empty map means the name is no longer browsed. The
    // instance itself stays, so that takeReported can still fetch its devices.
    results.erase(count);
    return results.empty() ? Removal::Gone : Removal::InterfaceGone;
}

bool BrowsedInstances::markReported(const std::string &name, std::uint32_t address,
                                    std::uint16_t port) {
    auto instance = instances_.find(name);
    // A look-up answer that arrives after the last result was withdrawn is not recorded.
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

std::vector<BrowsedInstances::Device> BrowsedInstances::takeReported(const std::string &name) {
    auto instance = instances_.find(name);
    if (instance == instances_.end()) {
        return {};
    }
    // Must be moved out before the erase destroys the instance.
    std::vector<Device> reported = std::move(instance->second.reported);
    instances_.erase(instance);
    return reported;
}

std::vector<BrowsedInstances::Device> BrowsedInstances::takeReportedExcept(
    const std::string &name, const std::vector<Device> &current) {
    auto instance = instances_.find(name);
    if (instance == instances_.end()) {
        return {};
    }
    std::vector<Device> taken;
    auto &reported = instance->second.reported;
    for (auto it = reported.begin(); it != reported.end();) {
        if (std::find(current.begin(), current.end(), *it) == current.end()) {
            taken.push_back(*it);
            // Erasing invalidates the iterator, so the loop continues from the one returned. The
            // name and its browse results stay, unlike in takeReported.
            it = reported.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

bool BrowsedInstances::browsedOn(const std::string &name, std::vector<std::uint32_t> &interfaces,
                                 std::string &regtype, std::string &domain) const {
    auto instance = instances_.find(name);
    if (instance == instances_.end() || instance->second.results.empty()) {
        return false;
    }
    // The outputs are written only on success; the interfaces come in ascending order of index.
    interfaces.clear();
    for (const auto &result : instance->second.results) {
        interfaces.push_back(result.first);
    }
    regtype = instance->second.regtype;
    domain = instance->second.domain;
    return true;
}

void BrowsedInstances::forgetBrowseResults() {
    for (auto it = instances_.begin(); it != instances_.end();) {
        it->second.results.clear();
        // A name without reported devices has nothing left to confirm and is dropped.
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
