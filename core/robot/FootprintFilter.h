#pragma once

#include <vector>

#include "core/robot/ScanFilter.h"

namespace robot {

struct Point2 {
    double x = 0, y = 0;
};

// Drops the returns that land inside a polygon in the parent frame (the robot's footprint as
// seen from above; a box is a polygon of four corners): each ray's point is placed with the
// scanner's mounting pose first, so one footprint serves every scanner of the robot.
class FootprintFilter : public ScanFilter {
public:
    explicit FootprintFilter(std::vector<Point2> polygon) : polygon_(std::move(polygon)) {}
    static FootprintFilter box(double minX, double maxX, double minY, double maxY);
    void apply(FilterScan &scan) const override;

    bool contains(double x, double y) const;
    const std::vector<Point2> &polygon() const { return polygon_; }

private:
    std::vector<Point2> polygon_;
};

}  // namespace robot
