#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/HostNetwork.h"

// What `set-ip` checks before anything is written. `address` and `mask` are parsed (host
// order) when they are well formed.
struct NewAddressCheck {
    bool malformed = false;  // cannot be forced
    std::string problem;     // empty: fine; else one sentence
    uint32_t address = 0;
    uint32_t mask = 0;
};

// Refuses a malformed address or mask, an address that is no host address (network,
// broadcast, loopback, multicast, this computer's own), and one that lies outside every
// network in `networks` (this computer would lose contact).
NewAddressCheck checkNewAddress(const std::string &address, const std::string &mask,
                                const std::vector<HostNetwork> &networks);
