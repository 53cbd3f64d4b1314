#include "foxglove/LiveTopic.h"

#include <chrono>
#include <memory>

#include "foxglove/WebSocketServer.h"

namespace foxglove {

LiveTopic::LiveTopic(WebSocketServer *server, const Channel &channel) : server_(server) {
    if (server_ != nullptr) {
        channel_ = server_->advertise(channel);
    }
}

LiveTopic::~LiveTopic() {
    withdraw();
}

void LiveTopic::send(const std::function<std::vector<uint8_t>()> &encode) {
    if (server_ == nullptr || channel_ == 0 || !server_->subscribed(channel_)) {
        return;
    }
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    server_->send(channel_, static_cast<uint64_t>(now),
                  std::make_shared<const std::vector<uint8_t>>(encode()));
}

void LiveTopic::withdraw() {
    if (server_ != nullptr && channel_ != 0) {
        server_->unadvertise(channel_);
        channel_ = 0;
    }
}

}  // namespace foxglove
