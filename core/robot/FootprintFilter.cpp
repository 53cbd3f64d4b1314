/*
 * Clears the returns whose point, moved into the parent frame, falls inside the polygon; fewer
 * than three corners enclose nothing and leave the scan as it is.
 */
#include "core/robot/FootprintFilter.h"

namespace robot {

FootprintFilter FootprintFilter::box(double minX, double maxX, double minY, double maxY) {
    return FootprintFilter({{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}});
}

// Even-odd rule: a horizontal ray from the point crosses the outline an odd number of times.
bool FootprintFilter::contains(double x, double y) const {
    bool inside = false;
    for (size_t i = 0, j = polygon_.size() - 1; i < polygon_.size(); j = i++) {
        const Point2 &a = polygon_[i], &b = polygon_[j];
        // An end counts as above only when strictly greater, which skips horizontal edges, so b.y
        // - a.y is not zero in the division. With box(0, 2, 0, 1) and the point (1, 0.5), only the
        // edge at x = 2 lies to the right: one crossing, so inside.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

void FootprintFilter::apply(FilterScan &scan) const {
    if (polygon_.size() < 3) {
        return;
    }
    for (size_t i = 0; i < scan.ranges.size(); ++i) {
        const float r = scan.ranges[i];
        if (!isReturn(r)) {
            continue;
        }
        const Point3 p = scan.mount.applyRay(r, scan.cosines[i], scan.sines[i]);
        if (contains(p.x, p.y)) {
            scan.ranges[i] = 0.0f;
        }
    }
}

}  // namespace robot
