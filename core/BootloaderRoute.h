#pragma once

#include <string>
#include <vector>

#include "core/BootloaderEndpoint.h"
#include "core/HostNetwork.h"

// Whether this computer can reach the bootloader's fixed address before a scanner is sent
// there: a scanner in its bootloader answers only at that address, so without an interface on
// its network the scanner would be stranded.
struct BootloaderRoute {
    bool reachable = false;
    HostNetwork network;  // the network that holds the bootloader's address, when reachable
    std::string problem;  // when not: what is missing and what to do, one sentence

    // A loopback endpoint (a simulator on this computer) is always reachable.
    static BootloaderRoute find(const BootloaderEndpoint &endpoint,
                                const std::vector<HostNetwork> &networks);
};
