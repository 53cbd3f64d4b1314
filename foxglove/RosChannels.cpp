#include "foxglove/RosChannels.h"

#include "core/ros2/MessageDefinitions.h"

namespace foxglove {

namespace {

Channel rosChannel(const std::string &topic, const char *name, const char *definition) {
    Channel channel;
    channel.topic = topic;
    channel.encoding = "cdr";
    channel.schemaName = name;
    channel.schema = definition;
    channel.schemaEncoding = "ros2msg";
    return channel;
}

}  // namespace

Channel laserScanChannel(const std::string &topic) {
    return rosChannel(topic, ros2msg::kLaserScanName, ros2msg::kLaserScanDefinition);
}

Channel diagnosticsChannel(const std::string &topic) {
    return rosChannel(topic, ros2msg::kDiagnosticArrayName, ros2msg::kDiagnosticArrayDefinition);
}

}  // namespace foxglove
