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

    using Device = std::pair<std::uint32_t, std::uint16_t>;  // address, port (network order)

    // A browse result; the service type and domain it came with are kept for a new look-up.
    void add(const std::string &name, std::uint32_t interfaceIndex, const std::string &regtype,
             const std::string &domain);
    Removal remove(const std::string &name, std::uint32_t interfaceIndex);
    // True when `name` is browsed and (address, port) was not reported for it yet; records it.
    bool markReported(const std::string &name, std::uint32_t address, std::uint16_t port);
    // The devices reported for `name`; forgets the name.
    std::vector<Device> takeReported(const std::string &name);
    // The devices reported for `name` but not in `current`; forgets them.
    std::vector<Device> takeReportedExcept(const std::string &name,
                                           const std::vector<Device> &current);
    // The interfaces `name` is browsed on now, with its service type and domain; false when
    // it is not browsed.
    bool browsedOn(const std::string &name, std::vector<std::uint32_t> &interfaces,
                   std::string &regtype, std::string &domain) const;
    // The browse went away (the DNS-SD service failed, or discovery stopped): every browse
    // result is void, the reported devices stay until a browse confirms or withdraws them.
    void forgetBrowseResults();
    // Names with reported devices and no live browse result.
    std::vector<std::string> unconfirmed() const;

private:
    struct Instance {
        std::map<std::uint32_t, int> results;  // live browse results by interface index
        std::vector<Device> reported;
        std::string regtype;
        std::string domain;
    };

    std::map<std::string, Instance> instances_;
};

}  // namespace tavi_sdk
