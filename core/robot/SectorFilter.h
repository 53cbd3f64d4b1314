#pragma once

#include <utility>
#include <vector>

#include "core/robot/ScanFilter.h"

namespace robot {

// Drops every ray whose angle lies in one of the sectors, each [from, to] in radians in the
// scanner's own frame, counterclockwise from `from` to `to` (a sector may cross +-pi): the
// parts of the sweep that see the robot's own body or a bracket.
class SectorFilter : public ScanFilter {
public:
    explicit SectorFilter(std::vector<std::pair<double, double>> sectors)
        : sectors_(std::move(sectors)) {}
    void apply(FilterScan &scan) const override;

private:
    std::vector<std::pair<double, double>> sectors_;
};

}  // namespace robot
