#pragma once

#include <cstdint>
#include <vector>

#include "sdk/orva20/packets/PacketEncoder.h"
#include "tools/orva20_sim/SimulatorConfig.h"

namespace orva20_sim {

// The faults that change the bytes the device sends; which requests it answers at all is the
// command service's part (silent, ignore-first-send, delay).

// The encoded answer as sent with `faults`: a wrong sequence, a wrong checksum, padded past
// the host's buffer.
std::vector<std::uint8_t> encodeAnswer(orva20_sdk::ResponseFields response,
                                       const SimulatorFaults &faults);

// Makes an encoded scan packet of `points` range codes invalid in the way `kind` says.
void spoilScanPacket(std::vector<std::uint8_t> &bytes, SimulatorFaults::InvalidScan kind,
                     unsigned points);

}  // namespace orva20_sim
