/*
 * Clears each return that has too few other returns close to it, judging closeness by the distance
 * between the points and not by the difference of their ranges.
 */
#include "core/robot/IsolatedReturnFilter.h"

#include <algorithm>
#include <cmath>

namespace robot {

void IsolatedReturnFilter::apply(FilterScan &scan) const {
    const std::vector<float> r = scan.ranges;  // judged on the scan as it came in
    const long n = static_cast<long>(r.size());
    const double limit2 = maxDistance_ * maxDistance_;
    std::vector<double> cosD(static_cast<size_t>(window_) + 1);
    for (size_t k = 0; k < cosD.size(); ++k) {
        cosD[k] = std::cos(scan.step * double(k));
    }
    for (long i = 0; i < n; ++i) {
        if (!isReturn(r[i])) {
            continue;
        }
        int near = 0;
        // The window is cut off at both ends of the scan and does not wrap round.
        for (long j = std::max(0L, i - window_); j <= std::min(n - 1, i + window_); ++j) {
            if (j == i || !isReturn(r[j])) {
                continue;
            }
            // Law of cosines: the distance between the two points.
            const double d = scan.step * static_cast<double>(j - i);
            const double dist2 =
                double(r[i]) * r[i] + double(r[j]) * r[j] - 2.0 * double(r[i]) * r[j] * std::cos(d);
            // Squared distances are compared, which saves a root. Two returns at 2 m that are 0.01
            // rad apart give 8 - 8 * cos(0.01), about 0.0004, so 0.02 m. Counting stops once there
            // are enough neighbours.
            if (dist2 <= limit2 && ++near >= minNeighbors_) {
                break;
            }
        }
        if (near < minNeighbors_) {
            scan.ranges[static_cast<size_t>(i)] = 0.0f;
        }
    }
}

}  // namespace robot
