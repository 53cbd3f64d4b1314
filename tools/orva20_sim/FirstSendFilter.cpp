/*
 * Recognises resends by searching a bounded queue of request keys.
 */
#include "tools/orva20_sim/FirstSendFilter.h"

#include <algorithm>

namespace orva20_sim {

namespace {
constexpr std::size_t kRemembered = 256;
}

bool FirstSendFilter::isFirstSend(orva20_sdk::Command command, std::uint16_t sequence) {
    // Command 3 with sequence 7 gives 0x00030007.
    const std::uint32_t key = (static_cast<std::uint32_t>(command) << 16) | sequence;
    if (std::find(seen_.begin(), seen_.end(), key) != seen_.end()) {
        return false;
    }
    seen_.push_back(key);
    // The oldest key goes, so its request would count as new again.
    if (seen_.size() > kRemembered) {
        seen_.pop_front();
    }
    return true;
}

}  // namespace orva20_sim
