#include "core/robot/ShadowFilter.h"

#include <algorithm>
#include <cmath>

namespace robot {

void ShadowFilter::apply(FilterScan &scan) const {
    const std::vector<float> &r = scan.ranges;
    const long n = static_cast<long>(r.size());
    std::vector<char> shadow(r.size(), 0);
    // The angle is compared through its cosine (it lies in 0 to 180 degrees): no arc tangent.
    const double cosMin = std::cos(minAngle_), cosMax = std::cos(maxAngle_);
    std::vector<double> cosD(static_cast<size_t>(window_) + 1), sinD(cosD.size());
    for (size_t k = 0; k < cosD.size(); ++k) {
        cosD[k] = std::cos(scan.step * double(k));
        sinD[k] = std::sin(scan.step * double(k));
    }
    for (long i = 0; i < n; ++i) {
        if (!isReturn(r[i])) {
            continue;
        }
        for (long j = std::max(0L, i - window_); j <= std::min(n - 1, i + window_); ++j) {
            // Of a pair, the farther point is the one behind the edge.
            if (j == i || !isReturn(r[j]) || r[j] >= r[i]) {
                continue;
            }
            // In the plane of the scan, with the point i on the x axis at r[i]: the ray back to
            // the scanner points along -x, the neighbour lies at angle d from the x axis.
            const size_t k = static_cast<size_t>(std::labs(j - i));
            const double toX = r[j] * cosD[k] - r[i], toY = r[j] * sinD[k];
            const double cosAngle = -toX / std::sqrt(toX * toX + toY * toY);
            if (cosAngle > cosMin || cosAngle < cosMax) {
                shadow[static_cast<size_t>(i)] = 1;
                break;
            }
        }
    }
    std::vector<float> &out = scan.ranges;
    for (long i = 0; i < n; ++i) {
        if (shadow[static_cast<size_t>(i)]) {
            for (long k = std::max(0L, i - neighbors_); k <= std::min(n - 1, i + neighbors_); ++k) {
                out[static_cast<size_t>(k)] = 0.0f;
            }
        }
    }
}

}  // namespace robot
