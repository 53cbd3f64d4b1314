/*
 * Clears the returns whose intensity is strictly below the minimum, provided the scan has one
 * intensity for each ray.
 */
#include "core/robot/IntensityFilter.h"

namespace robot {

void IntensityFilter::apply(FilterScan &scan) const {
    if (scan.intensities.size() != scan.ranges.size()) {
        return;
    }
    for (size_t i = 0; i < scan.ranges.size(); ++i) {
        if (isReturn(scan.ranges[i]) && scan.intensities[i] < min_) {
            scan.ranges[i] = 0.0f;
        }
    }
}

}  // namespace robot
