/*
 * Sets returns outside the limits to 0 in place, so every ray keeps its index.
 */
#include "core/robot/RangeFilter.h"

namespace robot {

void RangeFilter::apply(FilterScan &scan) const {
    for (float &r : scan.ranges) {
        if (isReturn(r) && (r < min_ || r > max_)) {
            r = 0.0f;
        }
    }
}

}  // namespace robot
