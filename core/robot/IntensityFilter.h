#pragma once

#include "core/robot/ScanFilter.h"

namespace robot {

// Drops returns weaker than `min` (the scanner's intensity, 0 to 255). A scan without
// intensities passes unchanged.
class IntensityFilter : public ScanFilter {
public:
    explicit IntensityFilter(double min) : min_(min) {}
    void apply(FilterScan &scan) const override;

private:
    double min_;
};

}  // namespace robot
