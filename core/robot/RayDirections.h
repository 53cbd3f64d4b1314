#pragma once

#include <cstddef>
#include <vector>

#include "core/LaserScan.h"

namespace robot {

// The cosine and sine of every ray's direction for one scan geometry (ray count and sweep),
// worked out again only when the geometry changes: scanners keep theirs, so per scan this costs
// a comparison.
class RayDirections {
public:
    // The angle between two rays of `scan`.
    static double step(const LaserScan &scan);
    void update(const LaserScan &scan);
    const double *cosines() const { return cosines_.data(); }
    const double *sines() const { return sines_.data(); }

private:
    float angleMin_ = 0, angleMax_ = 0;
    std::vector<double> cosines_, sines_;
};

}  // namespace robot
