/*
 * Describes streams of ROS 2 messages as live-view channels. The public functions each hand a type
 * name and a definition to rosChannel(); the two must belong to the same message, since clients
 * decode the bytes by them. The topic name is used as given, without the "rt" prefix of DDS.
 */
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

Channel pointCloudChannel(const std::string &topic) {
    return rosChannel(topic, ros2msg::kPointCloud2Name, ros2msg::kPointCloud2Definition);
}

Channel tfStaticChannel(const std::string &topic) {
    Channel channel = rosChannel(topic, ros2msg::kTfMessageName, ros2msg::kTfMessageDefinition);
    // rosChannel() leaves this at its default, false, which the other channels keep.
    channel.latched = true;
    return channel;
}

}  // namespace foxglove
