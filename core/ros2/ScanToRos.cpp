/*
 * Converts a scan record to a LaserScan message in two layers: toRosLaserScanFields computes the
 * header, angles, times and limits, and toRosLaserScan adds the samples to its result. After the
 * first layer ranges and intensities are still empty, although the angles already describe all the
 * rays.
 */
#include "core/ros2/ScanToRos.h"

#include <cmath>

#include "core/LaserScan.h"

namespace ros2msg {

RangeLimits rangeLimitsOf(DeviceFamily family) {
    return family == Tavi ? RangeLimits{0.002f, 30.0f} : RangeLimits{0.01f, 30.0f};
}

Time timeFromNanoseconds(int64_t ns) {
    constexpr int64_t kBillion = 1000000000;
    int64_t sec = ns / kBillion;
    int64_t rest = ns % kBillion;
    // Division truncates towards zero, but nanosec is unsigned and counts upwards from sec: -1 ns
    // divides into 0 and -1, which becomes sec -1 and nanosec 999999999.
    if (rest < 0) {
        rest += kBillion;
        --sec;
    }
    return Time{static_cast<int32_t>(sec), static_cast<uint32_t>(rest)};
}

LaserScanMessage toRosLaserScanFields(const LaserScan &scan, DeviceFamily family,
                                      double scanPeriodSeconds, Time stamp,
                                      const std::string &frameId) {
    constexpr double kTurn = 2.0 * 3.14159265358979323846;
    LaserScanMessage m;
    m.stamp = stamp;
    m.frameId = frameId;

    const size_t n = scan.ranges.size();
    // The span is divided by n and not n - 1 because the record's end is exclusive: 0 to 2.0 with
    // 4 rays gives a step of 0.5 and a last ray at 1.5.
    const double step =
        n == 0 ? 0.0
               : (static_cast<double>(scan.angle_max) - scan.angle_min) / static_cast<double>(n);
    m.angleMin = scan.angle_min;
    m.angleIncrement = static_cast<float>(step);
    m.angleMax = static_cast<float>(scan.angle_min + step * (n == 0 ? 0.0 : double(n - 1)));
    m.scanTime = static_cast<float>(scanPeriodSeconds);
    // The head turns a full circle per period, whatever part of it the sweep covers.
    m.timeIncrement = static_cast<float>(scanPeriodSeconds * step / kTurn);
    const RangeLimits limits = rangeLimitsOf(family);
    m.rangeMin = limits.min;
    m.rangeMax = limits.max;
    return m;
}

LaserScanMessage toRosLaserScan(const LaserScan &scan, DeviceFamily family,
                                double scanPeriodSeconds, Time stamp, const std::string &frameId) {
    LaserScanMessage m = toRosLaserScanFields(scan, family, scanPeriodSeconds, stamp, frameId);
    m.ranges.resize(scan.ranges.size());
    for (size_t i = 0; i < scan.ranges.size(); ++i) {
        m.ranges[i] = rosRange(scan.ranges[i]);
    }
    m.intensities.assign(scan.intensities.begin(), scan.intensities.end());
    return m;
}

}  // namespace ros2msg
