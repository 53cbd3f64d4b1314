#pragma once

#include <cstdint>
#include <vector>

#include "core/ros2/Ros2Messages.h"

// The serialized form of a message as ROS 2 publishes and records it: XCDR1 little-endian with
// the 4-byte encapsulation header 00 01 00 00. The same bytes go to DDS and into recordings.
namespace ros2msg {

std::vector<uint8_t> encodeLaserScan(const LaserScanMessage &message);
std::vector<uint8_t> encodeDiagnosticArray(const DiagnosticArrayMessage &message);
std::vector<uint8_t> encodePointCloud2(const PointCloud2Message &message);
std::vector<uint8_t> encodeTfMessage(const TfMessage &message);

}  // namespace ros2msg
