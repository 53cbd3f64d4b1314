#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/robot/Transform.h"

namespace robot {

// The scan as a filter sees it: ray i at angleMin + i * step (radians, the scanner's frame),
// ranges in metres where 0 is no return and +Inf a target beyond range; intensities one per
// ray or empty. A filter drops a ray by setting its range to 0 (no return), so the ray count
// and angles stay the scanner's.
struct FilterScan {
    std::vector<float> &ranges;
    const std::vector<uint8_t> &intensities;
    double angleMin;
    double step;
    const Transform &mount;  // scanner frame to parent frame
    const double *cosines;   // of each ray's angle, made once per scan geometry
    const double *sines;

    double angle(size_t i) const { return angleMin + step * static_cast<double>(i); }
};

inline bool isReturn(float range) {
    return range > 0.0f && std::isfinite(range);
}

// One step of a scanner's filter chain. Filters hold only their parameters, so one object may
// serve several threads.
class ScanFilter {
public:
    virtual ~ScanFilter() = default;
    virtual void apply(FilterScan &scan) const = 0;
};

}  // namespace robot
