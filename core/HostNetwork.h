#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One IPv4 network of this computer: an interface's address and mask (host order).
struct HostNetwork {
    std::string interface;
    uint32_t address = 0;
    uint32_t mask = 0;

    // True when `hostOrderAddress` lies in this network.
    bool contains(uint32_t hostOrderAddress) const {
        return (address & mask) == (hostOrderAddress & mask);
    }
};

// The IPv4 networks of this computer's interfaces that are up, loopback left out.
std::vector<HostNetwork> hostNetworks();

std::string dottedHostOrder(uint32_t hostOrder);
// The number of leading one bits of a contiguous mask (255.255.255.0 is 24); -1 otherwise.
int prefixLength(uint32_t mask);
// "192.168.10.100/24 (eth0)".
std::string describeNetwork(const HostNetwork &network);
