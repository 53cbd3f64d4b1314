#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "foxglove/Channel.h"

namespace foxglove {

// What waits for one client's socket: its protocol texts in order, and for each subscription
// only the newest message. A message that arrives while the previous one of its subscription
// still waits replaces it (the older one is dropped and counted), so a slow client never builds
// a backlog, only misses scans. Everything held stays within a byte limit: a message that would
// exceed it is dropped; a text that would exceed it is refused (the client is hopelessly
// behind and is best closed). Messages go out round robin over the subscriptions. Not locked.
class ClientQueue {
public:
    explicit ClientQueue(size_t byteLimit) : byteLimit_(byteLimit) {}

    struct Item {
        bool isText = false;
        std::string text;
        uint32_t subscription = 0;
        uint64_t receiveTimeNs = 0;
        Payload payload;
    };

    bool pushText(std::string text);
    void pushMessage(uint32_t subscription, uint64_t receiveTimeNs, Payload payload);
    // Forgets what waits for a subscription that ended (not counted as dropped).
    void removeSubscription(uint32_t subscription);
    // Texts first, then messages; false when nothing waits.
    bool pop(Item &item);

    bool empty() const { return texts_.empty() && messages_.empty(); }
    size_t bytes() const { return bytes_; }
    uint64_t dropped() const { return dropped_; }

private:
    struct Message {
        uint64_t receiveTimeNs = 0;
        Payload payload;
    };

    size_t byteLimit_;
    size_t bytes_ = 0;
    uint64_t dropped_ = 0;
    std::deque<std::string> texts_;
    std::map<uint32_t, Message> messages_;
    uint32_t lastSent_ = 0;
    bool sentAny_ = false;
};

}  // namespace foxglove
