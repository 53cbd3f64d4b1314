#pragma once

#include "core/robot/ScanFilter.h"

namespace robot {

// Removes veiling points ("shadows"): where a ray grazes an edge, the scanner measures points
// between the foreground and the background that lie on nothing. Such a point and its
// neighbour form a line nearly along the ray. For each return and each nearer neighbour up to
// `window` rays away, the angle at the point between the ray back to the scanner and the line
// to the neighbour is taken (90 degrees for a surface facing the scanner); below `minAngle` or
// above `maxAngle` (radians) the point, the farther of the two, is dropped, and with it `neighbors`
// rays either side.
class ShadowFilter : public ScanFilter {
public:
    ShadowFilter(double minAngle, double maxAngle, int window, int neighbors)
        : minAngle_(minAngle), maxAngle_(maxAngle), window_(window), neighbors_(neighbors) {}
    void apply(FilterScan &scan) const override;

private:
    double minAngle_, maxAngle_;
    int window_, neighbors_;
};

}  // namespace robot
