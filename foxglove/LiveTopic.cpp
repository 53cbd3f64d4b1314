/*
 * Ties an advertised channel to an object's lifetime: the constructor advertises it, messages go
 * to the server while channel_ is not 0, and withdraw() or the destructor ends it. The server is
 * not owned and is still used in the destructor, so it has to outlive this object.
 */
#include "foxglove/LiveTopic.h"

#include <chrono>
#include <memory>

#include "foxglove/WebSocketServer.h"

namespace foxglove {

LiveTopic::LiveTopic(WebSocketServer *server, const Channel &channel)
    : server_(server), latched_(channel.latched) {
    if (server_ != nullptr) {
        channel_ = server_->advertise(channel);
    }
}

LiveTopic::~LiveTopic() {
    withdraw();
}

bool LiveTopic::wanted() const {
    return server_ != nullptr && channel_ != 0 && (latched_ || server_->subscribed(channel_));
}

void LiveTopic::send(const std::function<std::vector<uint8_t>()> &encode) {
    if (wanted()) {
        send(std::make_shared<const std::vector<uint8_t>>(encode()));
    }
}

void LiveTopic::send(Payload bytes) {
    if (server_ == nullptr || channel_ == 0) {
        return;
    }
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    server_->send(channel_, static_cast<uint64_t>(now), std::move(bytes));
}

void LiveTopic::withdraw() {
    if (server_ != nullptr && channel_ != 0) {
        server_->unadvertise(channel_);
        // Makes a second withdraw(), such as the destructor's, do nothing and later sends return
        // early.
        channel_ = 0;
    }
}

}  // namespace foxglove
