/*
 * Keeps a cosine and a sine per ray and refills them only when the ray count or sweep changes;
 * update must run before the pointers are read, and may invalidate earlier ones.
 */
#include "core/robot/RayDirections.h"

#include <cmath>

namespace robot {

double RayDirections::step(const LaserScan &scan) {
    const size_t n = scan.ranges.size();
    // Four rays over 0 to 2π lie π/2 apart, the last one a step short of angle_max.
    return n == 0 ? 0.0 : (double(scan.angle_max) - scan.angle_min) / static_cast<double>(n);
}

void RayDirections::update(const LaserScan &scan) {
    const size_t n = scan.ranges.size();
    if (cosines_.size() == n && angleMin_ == scan.angle_min && angleMax_ == scan.angle_max) {
        return;
    }
    const double s = step(scan);
    cosines_.resize(n);
    sines_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const double a = scan.angle_min + s * double(i);
        cosines_[i] = std::cos(a);
        sines_[i] = std::sin(a);
    }
    angleMin_ = scan.angle_min;
    angleMax_ = scan.angle_max;
}

}  // namespace robot
