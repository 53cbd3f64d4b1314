#pragma once

#include <cstdint>
#include <vector>

// One complete revolution of a scanner, in the sensor's frame: sample i lies at
// angle_min + i * (angle_max - angle_min) / N with N = ranges.size(). A range of 0 means no
// return, +infinity a target beyond range. Made once on a scan thread, then never modified;
// it crosses threads as std::shared_ptr<LaserScan>.
struct LaserScan {
    float angle_min;                   // radian, angle of sample 0
    float angle_max;                   // radian, end of the sweep (one step after the last sample)
    float range_min;                   // metre
    float range_max;                   // metre
    std::vector<float> ranges;         // metre, one per sample
    std::vector<uint8_t> intensities;  // 0..255, one per sample, or empty
};
