#pragma once

#include <vector>

// The lower convex hull of points added in increasing x (Andrew's monotone chain): the points a
// line can touch from below. For arrivals against a device counter it is the envelope of the
// fastest deliveries; a line under every point that touches the hull near the middle of the
// points fits them best (least total delay), so its slope is the counter's rate.
class LowerHull {
public:
    struct Point {
        double x, y;
    };

    // x must not decrease; a point with the same x as the last one replaces it only when lower.
    void add(Point p);
    void clear() { points_.clear(); }
    bool empty() const { return points_.empty(); }
    const std::vector<Point> &points() const { return points_; }

    // The slope of the hull over the middle half of its x range; false with fewer than two
    // points.
    bool middleSlope(double &slope) const;
    // The hull's height at `x` (two points or more).
    double at(double x) const;

private:
    std::vector<Point> points_;
};
