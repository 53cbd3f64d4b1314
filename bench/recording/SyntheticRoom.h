#pragma once

#include <cmath>
#include <cstdint>

#include "core/LaserScan.h"

// A 2304-sample scan like a newer-family scanner's: a room with some samples without return
// and intensities, different from scan to scan (so nothing compresses or caches unfairly).
inline void fillSyntheticScan(LaserScan &scan, uint64_t k, size_t samples = 2304) {
    scan.angle_min = -2.35619449f;
    scan.angle_max = 2.35619449f;
    scan.range_min = 0.0f;
    scan.range_max = 30.0f;
    scan.ranges.resize(samples);
    scan.intensities.resize(samples);
    for (size_t i = 0; i < samples; ++i) {
        const double a = -2.35619449 + 4.71238898 * static_cast<double>(i) / samples;
        const double wall = 4.0 / std::max(std::fabs(std::cos(a)), 0.2);
        const uint32_t code =
            static_cast<uint32_t>(wall / 0.002) + static_cast<uint32_t>((k + i) % 5);
        scan.ranges[i] = (i + k) % 50 == 0 ? 0.0f : static_cast<float>(code * 0.002);
        scan.intensities[i] = static_cast<uint8_t>(60 + (i * 13 + k) % 150);
    }
}
