#pragma once

#include "core/robot/ScanFilter.h"

namespace robot {

// Drops returns nearer than `min` or farther than `max` (metres).
class RangeFilter : public ScanFilter {
public:
    RangeFilter(double min, double max) : min_(min), max_(max) {}
    void apply(FilterScan &scan) const override;

private:
    double min_, max_;
};

}  // namespace robot
