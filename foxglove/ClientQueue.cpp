/*
 * Keeps what one client still has to be sent and counts its size in bytes_. Each path that takes
 * an entry out, by replacing, removing or popping it, also subtracts its size, since the limit
 * checks rely on that sum.
 */
#include "foxglove/ClientQueue.h"

namespace foxglove {

bool ClientQueue::pushText(std::string text) {
    if (bytes_ + text.size() > byteLimit_) {
        return false;
    }
    bytes_ += text.size();
    texts_.push_back(std::move(text));
    return true;
}

void ClientQueue::pushMessage(uint32_t subscription, uint64_t receiveTimeNs, Payload payload) {
    const size_t size = payload ? payload->size() : 0;
    auto waiting = messages_.find(subscription);
    if (waiting != messages_.end()) {
        bytes_ -= waiting->second.payload ? waiting->second.payload->size() : 0;
        messages_.erase(waiting);
        ++dropped_;
    }
    // Checked once the replaced message is gone: with a limit of 100 and 80 bytes waiting, a new
    // 90 for the same subscription fits. A new 120 does not; then both count as dropped and
    // nothing waits for that subscription.
    if (bytes_ + size > byteLimit_) {
        ++dropped_;
        return;
    }
    bytes_ += size;
    messages_[subscription] = Message{receiveTimeNs, std::move(payload)};
}

void ClientQueue::removeSubscription(uint32_t subscription) {
    auto waiting = messages_.find(subscription);
    if (waiting != messages_.end()) {
        bytes_ -= waiting->second.payload ? waiting->second.payload->size() : 0;
        messages_.erase(waiting);
    }
}

bool ClientQueue::pop(Item &item) {
    if (!texts_.empty()) {
        item = Item{};
        item.isText = true;
        item.text = std::move(texts_.front());
        texts_.pop_front();
        bytes_ -= item.text.size();
        return true;
    }
    if (messages_.empty()) {
        return false;
    }
    // The next subscription after the one served last, so that one busy topic cannot starve
    // the others.
    auto next = sentAny_ ? messages_.upper_bound(lastSent_) : messages_.begin();
    // Past the highest id the turn wraps around: with 3 and 7 waiting and 7 served last, 3 is
    // next.
    if (next == messages_.end()) {
        next = messages_.begin();
    }
    item = Item{};
    item.subscription = next->first;
    item.receiveTimeNs = next->second.receiveTimeNs;
    item.payload = std::move(next->second.payload);
    bytes_ -= item.payload ? item.payload->size() : 0;
    lastSent_ = next->first;
    sentAny_ = true;
    messages_.erase(next);
    return true;
}

}  // namespace foxglove
