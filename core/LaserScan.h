#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The most rays a scan may have. Scanners send far fewer (the families here up to 2304, any 2D
// scanner known well under this); a recording or message declaring more is refused as damaged
// rather than filling memory.
constexpr size_t kMaxScanRays = 65536;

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
