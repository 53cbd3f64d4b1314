/*
 * Lists the host's IPv4 networks from getifaddrs in host byte order and words them for display,
 * with the mask as a prefix length where it has one.
 */
#include "core/HostNetwork.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "core/Ipv4Text.h"

int prefixLength(uint32_t mask) {
    int bits = 0;
    while (bits < 32 && (mask & (0x80000000u >> bits))) {
        ++bits;
    }
    const uint32_t contiguous = bits == 0 ? 0 : ~0u << (32 - bits);
    return mask == contiguous ? bits : -1;
}

std::string describeNetwork(const HostNetwork &network) {
    const int prefix = prefixLength(network.mask);
    return dottedHostOrder(network.address) + "/" +
           (prefix < 0 ? dottedHostOrder(network.mask) : std::to_string(prefix)) + " (" +
           network.interface + ")";
}

std::string dottedHostOrder(uint32_t hostOrder) {
    return std::to_string(hostOrder >> 24) + "." + std::to_string((hostOrder >> 16) & 255) + "." +
           std::to_string((hostOrder >> 8) & 255) + "." + std::to_string(hostOrder & 255);
}

std::vector<HostNetwork> hostNetworks() {
    std::vector<HostNetwork> networks;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        return networks;
    }
    for (ifaddrs *i = list; i; i = i->ifa_next) {
        // An interface may carry no address, so the pointer is tested before its family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask ||
            !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) {
            continue;
        }
        HostNetwork n;
        n.interface = i->ifa_name;
        n.address = hostOrder(reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr);
        n.mask = hostOrder(reinterpret_cast<sockaddr_in *>(i->ifa_netmask)->sin_addr.s_addr);
        networks.push_back(n);
    }
    // Names and addresses were copied, so the result does not point into the freed list.
    freeifaddrs(list);
    return networks;
}
