#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/recording/RecordedScan.h"
#include "core/recording/ScanRecorder.h"
#include "core/ros2/ScanToRos.h"

// Deterministic scans whose every bit depends on the scan number, so a read-back that is off
// by one scan, one sample or one bit shows. Some samples carry the special values a scanner
// produces (0 = no return, +inf = beyond range).
inline recording::RecordedScan syntheticScan(uint64_t k, size_t samples = 2304,
                                             bool intensities = true) {
    recording::RecordedScan r;
    r.sequence = k + k / 7;  // every 7th scan leaves a gap: one dropped
    r.arrivalUs = static_cast<int64_t>(k) * 33333;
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

// Wall clock of a synthetic recording's first scan; each scan's first ray 20 ms before receipt.
constexpr int64_t kSyntheticStartNs = 1765800000000000000;
constexpr int64_t kFirstRayBeforeReceiptNs = 20000000;

inline recording::ScannerIdentity syntheticIdentity(DeviceFamily family) {
    recording::ScannerIdentity id;
    id.known = true;
    id.family = family;
    id.model = family == Tavi ? "TAVI-S1" : "ORVA-20C";
    id.serial = family == Tavi ? "SIM-000001" : "20C-4711";
    id.firmware = "0201";
    id.address = family == Tavi ? "tavi://127.0.0.1:2104" : "orva20://127.0.0.1";
    return id;
}

// Records `scan` through `recorder` as a stream would, at its synthetic arrival time.
inline bool recordSynthetic(recording::ScanRecorder &recorder, int scanner,
                            const recording::RecordedScan &scan) {
    const int64_t receipt = kSyntheticStartNs + scan.arrivalUs * 1000;
    return recorder.record(scanner, scan.scan, scan.sequence, receipt,
                           receipt - kFirstRayBeforeReceiptNs);
}

// Whether `read` is what a reader must give back for `sent`, recorded from a scanner of
// `family`: every sample bit for bit, except that no return and beyond range both come back
// as 0 (ROS has one value, +Inf, for both); angle_max within float rounding; the family's
// range limits; arrival, stamp and sequence as recorded. `why` says what differs.
inline bool sameAfterRoundTrip(const recording::RecordedScan &read,
                               const recording::RecordedScan &sent, DeviceFamily family,
                               std::string &why) {
    const LaserScan &x = read.scan;
    const LaserScan &y = sent.scan;
    const ros2msg::RangeLimits limits = ros2msg::rangeLimitsOf(family);
    why.clear();
    if (read.sequence != sent.sequence) {
        why = "sequence";
    } else if (read.arrivalUs != sent.arrivalUs) {
        why = "arrival " + std::to_string(read.arrivalUs) + " vs " + std::to_string(sent.arrivalUs);
    } else if (read.stampNs !=
               kSyntheticStartNs + sent.arrivalUs * 1000 - kFirstRayBeforeReceiptNs) {
        why = "stamp";
    } else if (std::memcmp(&x.angle_min, &y.angle_min, 4) != 0) {
        why = "angle_min";
    } else if (std::fabs(x.angle_max - y.angle_max) > 1e-6f) {
        why = "angle_max " + std::to_string(x.angle_max);
    } else if (x.range_min != limits.min || x.range_max != limits.max) {
        why = "range limits";
    } else if (x.ranges.size() != y.ranges.size()) {
        why = "sample count";
    } else if (x.intensities != y.intensities) {
        why = "intensities";
    }
    for (size_t i = 0; why.empty() && i < x.ranges.size(); ++i) {
        const float expected = std::isfinite(y.ranges[i]) ? y.ranges[i] : 0.0f;
        if (std::memcmp(&x.ranges[i], &expected, 4) != 0) {
            why = "range " + std::to_string(i);
        }
    }
    return why.empty();
}
