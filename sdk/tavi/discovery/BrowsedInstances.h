#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tavi_sdk {

// What discovery knows of each browsed instance name: how many browse results are live on each
// interface, and which (address, port) pairs were reported for it. DNS-SD libraries report a
// service once per interface and protocol (Avahi with IPv4 and IPv6: twice on one link), so one
// scanner yields several browse results and lookups; it is reported once per address and port,
// and lost when the last of its browse results is withdrawn.
class BrowsedInstances {
public:
    enum class Removal {
        Unknown,        // no such browse result: nothing to do
        Remaining,      // the instance is still browsed on this interface
        InterfaceGone,  // its last result on this interface went; others remain elsewhere
        Gone,           // its last result went: report it lost
    };

    void add(const std::string &name, std::uint32_t interfaceIndex);
    Removal remove(const std::string &name, std::uint32_t interfaceIndex);
    // True when `name` is browsed and (address, port) was not reported for it yet; records it.
    bool markReported(const std::string &name, std::uint32_t address, std::uint16_t port);
    // How many devices were reported for `name`; forgets the name.
    std::size_t takeReported(const std::string &name);
    // The browse went away (the DNS-SD service failed, or discovery stopped): every browse
    // result is void, the reported devices stay until a browse confirms or withdraws them.
    void forgetBrowseResults();
    // Names with reported devices and no live browse result.
    std::vector<std::string> unconfirmed() const;

private:
    struct Instance {
        std::map<std::uint32_t, int> results;  // live browse results by interface index
        std::vector<std::pair<std::uint32_t, std::uint16_t>> reported;  // network byte order
    };

    std::map<std::string, Instance> instances_;
};

}  // namespace tavi_sdk
