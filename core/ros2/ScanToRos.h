#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "core/DeviceFamily.h"
#include "core/ros2/Ros2Messages.h"

struct LaserScan;

// Turns the window's LaserScan record into a sensor_msgs/LaserScan as ROS users expect it
// (REP 103 and REP 117):
// - angles counterclockwise from the sensor's x axis, as in the record; angle_max is the angle
//   of the LAST ray (the record's angle_max lies one step beyond it), so that ROS's
//   (angle_max - angle_min) / angle_increment + 1 gives the number of rays;
// - a sample without a return (0 in the record) becomes +Inf, never 0, which a consumer would
//   take for a target at the sensor; a target beyond range stays +Inf;
// - intensities as the scanner sent them (0 to 255), empty when it sends none;
// - scan_time the scan period, time_increment the time between two rays of the rotation;
// - range_min and range_max the family's limits (rangeLimitsOf).
namespace ros2msg {

struct RangeLimits {
    float min, max;
};

// Both families measure out to 30 m. Their nearest measurable distance is one unit of their
// wire format: 1 cm for the older family, 2 mm for the newer one (0 is reserved for "no
// return").
RangeLimits rangeLimitsOf(DeviceFamily family);

// Nanoseconds since the epoch as a ROS time.
Time timeFromNanoseconds(int64_t ns);

LaserScanMessage toRosLaserScan(const LaserScan &scan, DeviceFamily family,
                                double scanPeriodSeconds, Time stamp, const std::string &frameId);

// The same without ranges and intensities, for an encoder that writes those straight from the
// record (with rosRange and the intensity as a float).
LaserScanMessage toRosLaserScanFields(const LaserScan &scan, DeviceFamily family,
                                      double scanPeriodSeconds, Time stamp,
                                      const std::string &frameId);

// A sample of the record as a ROS range: no return (0) is +Inf.
inline float rosRange(float range) {
    return range == 0.0f ? std::numeric_limits<float>::infinity() : range;
}

}  // namespace ros2msg
