#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/DeviceFamily.h"
#include "core/ros2/Ros2Messages.h"

struct LaserScan;

namespace ros2msg {

// A scan record's sensor_msgs/msg/LaserScan in its serialized form, made in one pass straight
// from the record: the bytes encodeLaserScan(toRosLaserScan(...)) gives, and where its parts
// lie in them, so that a DDS sample can point into these bytes instead of copies, and the same
// bytes go on to a recording and the live view.
struct EncodedLaserScan {
    std::vector<uint8_t> bytes;
    Time stamp;
    size_t frameId = 0;  // offset of the frame id's first character (zero-terminated)
    size_t fields = 0;   // offset of angle_min, the first of seven float32 up to range_max
    size_t ranges = 0;   // offset of the first range
    uint32_t rangeCount = 0;
    size_t intensities = 0;  // offset of the first intensity
    uint32_t intensityCount = 0;
};

// Encodes as toRosLaserScan converts. `out` keeps the capacity of its bytes, so a scan of the
// size of the last one allocates nothing.
void encodeLaserScan(const LaserScan &scan, DeviceFamily family, double scanPeriodSeconds,
                     Time stamp, const std::string &frameId, EncodedLaserScan &out);

}  // namespace ros2msg
