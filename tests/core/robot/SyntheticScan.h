#pragma once

#include <utility>
#include <vector>

#include "core/LaserScan.h"

// A scan of ranges.size() rays `stepDeg` apart from `firstDeg` (the record's angle_max one step
// after the last ray), for the robot library's tests.
inline LaserScan syntheticScan(std::vector<float> ranges, double firstDeg, double stepDeg,
                               std::vector<uint8_t> intensities = {}) {
    constexpr double kDeg = 3.14159265358979323846 / 180.0;
    LaserScan s;
    s.angle_min = static_cast<float>(firstDeg * kDeg);
    s.angle_max = static_cast<float>((firstDeg + stepDeg * double(ranges.size())) * kDeg);
    s.range_min = 0.01f;
    s.range_max = 30.0f;
    s.ranges = std::move(ranges);
    s.intensities = std::move(intensities);
    return s;
}
