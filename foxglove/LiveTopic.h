#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foxglove/Channel.h"

namespace foxglove {

class WebSocketServer;

// One output of the program on the live view: its channel is advertised for as long as this
// lives, and a message is encoded only while some client subscribes. Every output of
// `publish` (a scanner's topic, /diagnostics, whatever else it publishes) goes on the live view
// through one of these. Without a server (no live view) it does nothing.
class LiveTopic {
public:
    LiveTopic(WebSocketServer *server, const Channel &channel);
    ~LiveTopic();
    LiveTopic(const LiveTopic &) = delete;
    LiveTopic &operator=(const LiveTopic &) = delete;

    // Whether a message sent now would go anywhere: a client subscribes, or the channel is
    // latched (kept for later subscribers).
    bool wanted() const;
    // `encode` makes the message's bytes; called only when wanted(). The receive time is now.
    void send(const std::function<std::vector<uint8_t>()> &encode);
    // Bytes already made (shared with another consumer, such as a recording).
    void send(Payload bytes);
    // Withdraws the channel before this goes (the scanner went away).
    void withdraw();

private:
    WebSocketServer *server_;
    ChannelId channel_ = 0;
    bool latched_ = false;
};

}  // namespace foxglove
