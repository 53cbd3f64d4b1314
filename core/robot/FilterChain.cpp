/*
 * Runs a copy of the scan through the filters one after another, each seeing the ranges the
 * earlier ones left, and can count the returns they removed.
 */
#include "core/robot/FilterChain.h"

#include "core/robot/ScanFilter.h"

namespace robot {

LaserScan FilterChain::apply(const LaserScan &scan, size_t *dropped) const {
    LaserScan out = scan;
    const size_t n = out.ranges.size();
    if (n != 0 && !filters_.empty()) {
        const double step = RayDirections::step(scan);
        // Held until the last filter has run, because the view uses the cosines and sines kept in
        // directions_, which another thread's update could replace.
        std::lock_guard<std::mutex> lock(mutex_);
        directions_.update(scan);
        FilterScan view{out.ranges, out.intensities,       scan.angle_min,     step,
                        mount_,     directions_.cosines(), directions_.sines()};
        for (const auto &filter : filters_) {
            filter->apply(view);
        }
    }
    if (dropped != nullptr) {
        size_t before = 0, after = 0;
        for (size_t i = 0; i < n; ++i) {
            before += isReturn(scan.ranges[i]) ? 1 : 0;
            after += isReturn(out.ranges[i]) ? 1 : 0;
        }
        *dropped = before - after;
    }
    return out;
}

}  // namespace robot
