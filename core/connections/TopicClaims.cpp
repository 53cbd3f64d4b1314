/*
 * Arbitrates topics between streams by asking the present holder for its status whenever another
 * stream claims the same one. Takeovers queue up in moved_ until takeMoved() collects them.
 */
#include "core/connections/TopicClaims.h"

#include <iterator>

namespace {
// A holder quiet for this long no longer counts as streaming.
constexpr double kQuietSeconds = 1.0;
}  // namespace

bool TopicClaims::holds(const ScannerStream::Status &status) {
    // A last scan 0.4 s ago still holds; one exactly 1.0 s ago does not.
    return (status.state == ScannerStream::State::Streaming &&
            status.health.sinceLastScan < kQuietSeconds) ||
           (status.state == ScannerStream::State::Connecting && status.reason.empty());
}

bool TopicClaims::claim(const TopicClaimant &self, const std::string &topic,
                        ScannerStream::Status &held) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A reference to the map's own slot, null for a new topic, so assigning to it records the
    // holder.
    const TopicClaimant *&holder = holders_[topic];
    if (holder == nullptr || holder == &self) {
        holder = &self;
        return true;
    }
    // Runs under mutex_, so streamStatus() must not call back into this object.
    ScannerStream::Status status = holder->streamStatus();
    if (holds(status)) {
        held = std::move(status);
        return false;
    }
    moved_.emplace_back(holder, &self);
    holder = &self;
    return true;
}

std::vector<TopicClaims::Moved> TopicClaims::takeMoved() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Moved> moved;
    moved.swap(moved_);
    return moved;
}

void TopicClaims::forget(const TopicClaimant *claimant) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = holders_.begin(); it != holders_.end();) {
        it = it->second == claimant ? holders_.erase(it) : std::next(it);
    }
    // Pending moves naming the claimant on either side go too, or takeMoved() would hand out a
    // dangling pointer.
    for (auto it = moved_.begin(); it != moved_.end();) {
        it = it->first == claimant || it->second == claimant ? moved_.erase(it) : std::next(it);
    }
}
