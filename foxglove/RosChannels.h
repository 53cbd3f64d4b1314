#pragma once

#include <string>

#include "foxglove/Channel.h"

// Channels of ROS 2 messages: encoding "cdr", the ROS type name and its ros2msg definition,
// as ROS 2 records them, so that a client decodes the same bytes that go to DDS.
namespace foxglove {

Channel laserScanChannel(const std::string &topic);
Channel diagnosticsChannel(const std::string &topic = "/diagnostics");
Channel pointCloudChannel(const std::string &topic);
// Latched: the static transforms are sent once and every later subscriber gets them.
Channel tfStaticChannel(const std::string &topic = "/tf_static");

}  // namespace foxglove
