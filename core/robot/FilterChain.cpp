#include "core/robot/FilterChain.h"

#include <cmath>

#include "core/robot/ScanFilter.h"

namespace robot {

LaserScan FilterChain::apply(const LaserScan &scan, size_t *dropped) const {
    LaserScan out = scan;
    const size_t n = out.ranges.size();
    if (n != 0 && !filters_.empty()) {
        const double step = (double(scan.angle_max) - scan.angle_min) / static_cast<double>(n);
        std::lock_guard<std::mutex> lock(mutex_);
        if (cosines_.size() != n || tableMin_ != scan.angle_min || tableMax_ != scan.angle_max) {
            cosines_.resize(n);
            sines_.resize(n);
            for (size_t i = 0; i < n; ++i) {
                cosines_[i] = std::cos(scan.angle_min + step * double(i));
                sines_[i] = std::sin(scan.angle_min + step * double(i));
            }
            tableMin_ = scan.angle_min;
            tableMax_ = scan.angle_max;
        }
        FilterScan view{out.ranges, out.intensities, scan.angle_min, step,
                        mount_,     cosines_.data(), sines_.data()};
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
