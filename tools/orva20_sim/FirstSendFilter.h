#pragma once

#include <cstdint>
#include <deque>

#include "sdk/orva20/packets/Command.h"

namespace orva20_sim {

// The ignore-first-send fault: remembers the requests it has seen (by command and sequence) so
// that the first send of each is dropped and the host's resend is answered. Keeps the last 256,
// enough for any host's retries.
class FirstSendFilter {
public:
    // True (and remembered) when this request was not seen before.
    bool isFirstSend(orva20_sdk::Command command, std::uint16_t sequence);

private:
    std::deque<std::uint32_t> seen_;
};

}  // namespace orva20_sim
