#pragma once

#include "core/robot/ScanFilter.h"

namespace robot {

// Removes isolated returns ("speckle" in a filter list) (dust, rain, a mixed pixel): a return is
// kept when at least `minNeighbors` other returns among the `window` rays either side lie within
// `maxDistance` metres of it.
class IsolatedReturnFilter : public ScanFilter {
public:
    IsolatedReturnFilter(double maxDistance, int window, int minNeighbors)
        : maxDistance_(maxDistance), window_(window), minNeighbors_(minNeighbors) {}
    void apply(FilterScan &scan) const override;

private:
    double maxDistance_;
    int window_, minNeighbors_;
};

}  // namespace robot
