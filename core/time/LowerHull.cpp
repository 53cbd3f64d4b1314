#include "core/time/LowerHull.h"

#include <cstddef>

namespace {

// Positive when a, b, c turn counterclockwise (b lies below the line from a to c).
double turn(const LowerHull::Point &a, const LowerHull::Point &b, const LowerHull::Point &c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

}  // namespace

void LowerHull::add(Point p) {
    if (!points_.empty() && p.x <= points_.back().x) {
        if (p.y >= points_.back().y) {
            return;
        }
        points_.pop_back();
    }
    while (points_.size() >= 2 && turn(points_[points_.size() - 2], points_.back(), p) <= 0) {
        points_.pop_back();
    }
    points_.push_back(p);
}

double LowerHull::at(double x) const {
    std::size_t i = 1;
    while (i + 1 < points_.size() && points_[i].x < x) {
        ++i;
    }
    const Point &a = points_[i - 1];
    const Point &b = points_[i];
    return a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x);
}

bool LowerHull::middleSlope(double &slope) const {
    if (points_.size() < 2) {
        return false;
    }
    // Over the middle half rather than one edge: the hull's corners sit a little above the
    // true line (a coarse counter's ticks, the least delay not met exactly), and a wide base
    // makes that matter little.
    const double from = points_.front().x + 0.25 * (points_.back().x - points_.front().x);
    const double to = points_.front().x + 0.75 * (points_.back().x - points_.front().x);
    slope = (at(to) - at(from)) / (to - from);
    return true;
}
