/*
 * Moves the simulated scanner to a new address: the host gets it first, and the bind addresses in
 * the options follow only when that worked, so after a failure they keep their earlier values.
 */
#include "tools/tavi_sim/AddressChange.h"

#include "tools/sim_host/HostAddress.h"

namespace tavi_sim {

std::string applyAddressChange(SimOptions &options, const std::string &after,
                               const std::string &mask) {
    if (!options.applyAddress || after == options.ipv4Address) {
        return {};
    }
    return moveToAddress(options, after, mask);
}

std::string moveToAddress(SimOptions &options, const std::string &after, const std::string &mask) {
    if (after == options.bindAddress) {
        return {};
    }
    options.ipv4Address = after;
    std::string error;
    if (!sim_host::addHostAddress(options.bindAddress, after, mask, error)) {
        return "address change to " + after + " not applied: " + error;
    }
    options.bindAddress = after;
    // An empty bootloader bind address stays empty through a move.
    if (!options.bootloaderBindAddress.empty()) {
        options.bootloaderBindAddress = after;
    }
    return "address changed to " + after;
}

}  // namespace tavi_sim
