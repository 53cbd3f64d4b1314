/*
 * Drops rays by angle: a ray lies in a sector when its counterclockwise distance from the sector's
 * start is at most the sector's width.
 */
#include "core/robot/SectorFilter.h"

#include <cmath>

namespace robot {

namespace {

constexpr double kTurn = 2.0 * 3.14159265358979323846;

// The angle counterclockwise from `from` to `a`, in [0, 2 pi).
double from(double a, double start) {
    // fmod keeps the sign of its first argument, so a negative remainder is moved up a turn.
    double d = std::fmod(a - start, kTurn);
    return d < 0 ? d + kTurn : d;
}

}  // namespace

void SectorFilter::apply(FilterScan &scan) const {
    for (size_t i = 0; i < scan.ranges.size(); ++i) {
        const double a = scan.angle(i);
        for (const auto &sector : sectors_) {
            // from() would give a full-turn sector width 0, so that case is set apart. A sector
            // from 170 to -170 degrees gets a width of 20.
            const double width =
                sector.second - sector.first >= kTurn ? kTurn : from(sector.second, sector.first);
            if (from(a, sector.first) <= width + 1e-12) {
                scan.ranges[i] = 0.0f;
                break;
            }
        }
    }
}

}  // namespace robot
