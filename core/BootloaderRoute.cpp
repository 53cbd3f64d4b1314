/*
 * Looks for a network of this computer that holds the bootloader's address: loopback first, then
 * the given networks in order, the first match winning. Without a match the result carries a
 * sentence naming the networks that were tried.
 */
#include "core/BootloaderRoute.h"

#include "core/Ipv4Text.h"

BootloaderRoute BootloaderRoute::find(const BootloaderEndpoint &endpoint,
                                      const std::vector<HostNetwork> &networks) {
    BootloaderRoute route;
    std::uint32_t address = 0;
    const bool wellFormed = parseDottedQuad(endpoint.address, address);
    address = hostOrder(address);
    if (wellFormed && (address >> 24) == 127) {
        route.reachable = true;
        route.network = HostNetwork{"lo", 0x7F000001u, 0xFF000000u};
        return route;
    }
    std::string mine;
    for (const HostNetwork &n : networks) {
        // An address that did not parse matches no network, so it ends in the problem text too.
        if (wellFormed && n.contains(address)) {
            route.reachable = true;
            route.network = n;
            return route;
        }
        mine += (mine.empty() ? "" : ", ") + describeNetwork(n);
    }
    route.problem = "a TAVI scanner's bootloader answers at " + endpoint.address + ":" +
                    std::to_string(static_cast<unsigned>(endpoint.port)) +
                    ", and none of this computer's IPv4 networks (" +
                    (mine.empty() ? "none" : mine) +
                    ") contains it. Give the interface that reaches the scanner an address such "
                    "as 192.168.10.100/24 and try again";
    return route;
}
