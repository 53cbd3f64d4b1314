/*
 * Keeps one holder per topic and a list of handovers for the caller that retires the old
 * publications. claim() fills both, takeMoved() empties the list, and forget() removes a
 * publication from both, all under one mutex. The pointers are not owned, and claim() dereferences
 * the holder's, so a destroyed publication must not remain here.
 */
#include "cli/TopicClaims.h"

namespace {
// A holder quiet for this long no longer counts as streaming.
constexpr double kQuietSeconds = 1.0;
}  // namespace

ScannerPublication::Admission TopicClaims::claim(const ScannerPublication &self,
                                                 const std::string &serial,
                                                 const std::string &topic, std::string &why) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A reference into the map: a new topic gets a null entry, and assigning through the reference
    // records the holder.
    const ScannerPublication *&holder = holders_[topic];
    if (holder == nullptr || holder == &self) {
        holder = &self;
        return ScannerPublication::Admission::Publish;
    }
    // Runs with mutex_ held, so streamStatus() must not call back into this object.
    const ScannerStream::Status held = holder->streamStatus();
    // A streaming holder whose last scan is 0.4 s old keeps the topic; at 1.0 s it loses it.
    if (held.state == ScannerStream::State::Streaming &&
        held.health.sinceLastScan < kQuietSeconds) {
        why = "refused: " + topic + " is published from " + held.label +
              (held.serial.empty()
                   ? std::string()
                   : " (serial " + held.serial +
                         (held.serial == serial ? ", the same as this one's)" : ")")) +
              "; a second scanner is not published on one topic";
        return ScannerPublication::Admission::Refuse;
    }
    // Queued before the holder is overwritten, while the old pointer is still known.
    moved_.emplace_back(holder, &self);
    holder = &self;
    return ScannerPublication::Admission::Publish;
}

std::vector<TopicClaims::Moved> TopicClaims::takeMoved() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Moved> moved;
    moved.swap(moved_);
    return moved;
}

void TopicClaims::forget(const ScannerPublication *publication) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = holders_.begin(); it != holders_.end();) {
        it = it->second == publication ? holders_.erase(it) : std::next(it);
    }
    // A handover naming the publication on either side goes, or takeMoved() would return a
    // dangling pointer.
    for (auto it = moved_.begin(); it != moved_.end();) {
        it = it->first == publication || it->second == publication ? moved_.erase(it)
                                                                   : std::next(it);
    }
}
