#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace foxglove {

// One stream a live-view server offers: a topic with the encoding of its messages and the
// schema a client needs to decode them (for ROS 2 messages: encoding "cdr", the type name and
// its ros2msg definition text, the same bytes as on DDS and in recordings).
struct Channel {
    std::string topic;
    std::string encoding;
    std::string schemaName;
    std::string schema;
    std::string schemaEncoding;
    // Its last message is kept and given to each new subscriber once (as DDS's transient-local
    // durability does for /tf_static), so a message sent once reaches clients that come later.
    bool latched = false;
};

using ChannelId = uint32_t;

// A serialized message, shared by every client it goes to.
using Payload = std::shared_ptr<const std::vector<uint8_t>>;

}  // namespace foxglove
