#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace robot {

// One point of the merged cloud, in the merge frame (metres), with its own time: the first
// ray of its scan plus its ray's share of the turn.
struct MergedPoint {
    float x, y, z, intensity;
    int64_t timeNs;
};

// What one merge made from the newest scans of the scanners present.
struct MergedScan {
    int64_t stampNs = 0;  // the oldest first ray merged: the time of the data, never "now"
    double angleMin = 0, angleIncrement = 0;
    float rangeMin = 0, rangeMax = 0;
    std::vector<float> ranges;        // per bin the nearest point, +Inf where there is none
    std::vector<float> intensities;   // that point's intensity; empty when no scan has any
    std::vector<MergedPoint> points;  // one per valid ray of every scanner merged
    size_t inputs = 0;                // scanners merged
    size_t binsFilled = 0;
};

}  // namespace robot
