#pragma once

#include <cstdint>
#include <cstring>

#include "core/recording/RecordedScan.h"

// Deterministic scans whose every bit depends on the scan number, so a read-back that is off
// by one scan, one sample or one bit shows. Some samples carry the special values a scanner
// produces (0 = no return, +inf = beyond range).
inline recording::RecordedScan syntheticScan(uint64_t k, size_t samples = 2304,
                                             bool intensities = true) {
    recording::RecordedScan r;
    r.sequence = k + k / 7;  // every 7th scan leaves a gap: one dropped
    r.arrivalUs = static_cast<int64_t>(k) * 33333;
    r.hasScannerTimestamp = (k % 2) == 0;
    r.scannerTimestampUs = r.hasScannerTimestamp ? 1000000 + k * 33000 : 0;
    r.scan.angle_min = -2.35619449f;
    r.scan.angle_max = 2.35619449f;
    r.scan.range_min = 0.0f;
    r.scan.range_max = 30.0f;
    r.scan.ranges.resize(samples);
    for (size_t i = 0; i < samples; ++i) {
        uint32_t bits = static_cast<uint32_t>(k * 2654435761u + i * 40503u);
        float v = 0.5f + static_cast<float>(bits % 29000u) / 1000.0f;
        if (i % 97 == 0) {
            v = 0.0f;
        } else if (i % 101 == 0) {
            v = __builtin_inff();
        } else {
            std::memcpy(&bits, &v, 4);
            bits ^= static_cast<uint32_t>(k & 7);  // low mantissa bits vary per scan
            std::memcpy(&v, &bits, 4);
        }
        r.scan.ranges[i] = v;
    }
    if (intensities) {
        r.scan.intensities.resize(samples);
        for (size_t i = 0; i < samples; ++i) {
            r.scan.intensities[i] = static_cast<uint8_t>(i * 7 + k);
        }
    }
    return r;
}

// Bit-exact comparison of everything a recording keeps.
inline bool sameBits(const recording::RecordedScan &a, const recording::RecordedScan &b) {
    const LaserScan &x = a.scan;
    const LaserScan &y = b.scan;
    return a.sequence == b.sequence && a.arrivalUs == b.arrivalUs &&
           a.hasScannerTimestamp == b.hasScannerTimestamp &&
           a.scannerTimestampUs == b.scannerTimestampUs &&
           std::memcmp(&x.angle_min, &y.angle_min, 4) == 0 &&
           std::memcmp(&x.angle_max, &y.angle_max, 4) == 0 &&
           std::memcmp(&x.range_min, &y.range_min, 4) == 0 &&
           std::memcmp(&x.range_max, &y.range_max, 4) == 0 && x.ranges.size() == y.ranges.size() &&
           (x.ranges.empty() ||
            std::memcmp(x.ranges.data(), y.ranges.data(), 4 * x.ranges.size()) == 0) &&
           x.intensities == y.intensities;
}
