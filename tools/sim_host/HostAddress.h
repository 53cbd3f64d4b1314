#pragma once

#include <string>

namespace sim_host {

// What a simulated scanner does when a reboot applies a new IPv4 address: the host it runs on
// gets the address too (`ip -4 addr add ADDRESS/PREFIX dev IF` on the interface that holds
// `existing`), so clients can reach the simulator there. Meant for isolated network namespaces
// (scripts/netns-run), where the simulator runs as root. True when the address is there
// afterwards; else `error` says why.
bool addHostAddress(const std::string &existing, const std::string &address,
                    const std::string &mask, std::string &error);

// The interface that holds `address` (dotted IPv4), or empty.
std::string interfaceWithAddress(const std::string &address);

}  // namespace sim_host
