#pragma once

#include <string>

#include "tools/tavi_sim/SimOptions.h"

namespace tavi_sim {

// After a reboot: when the persisted "connectivity.network.ipv4.address" differs from the one
// the scanner runs with (options.ipv4Address) and the simulator was started with
// --apply-address, the host gets the new address and the scanner listens there from now on
// (options.bindAddress), as a real scanner would after an address change. The old address is
// left on the host (other programs of the namespace may use it) but the scanner no longer
// listens on it. Returns what happened, for the simulator's output.
std::string applyAddressChange(SimOptions &options, const std::string &address,
                               const std::string &mask);

// The same move at once, whatever --apply-address says: the "address" control command, a
// DHCP renewal that the scanner does not announce. Empty when the address is the one in use.
std::string moveToAddress(SimOptions &options, const std::string &address, const std::string &mask);

}  // namespace tavi_sim
