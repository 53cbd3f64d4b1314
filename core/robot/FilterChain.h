#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "core/LaserScan.h"
#include "core/robot/RayDirections.h"
#include "core/robot/Transform.h"

namespace robot {

class ScanFilter;

// A scanner's filters, applied in the order given to a copy of each scan: a dropped ray
// becomes "no return" (range 0 in the record, +Inf in ROS), so the ray count and angles stay
// the scanner's. Its filters are immutable once built; the chain keeps the cosine and sine of
// every ray for the scan geometry last seen (under a lock, so it may be shared).
class FilterChain {
public:
    FilterChain() = default;
    FilterChain(std::vector<std::shared_ptr<const ScanFilter>> filters, const Transform &mount)
        : filters_(std::move(filters)), mount_(mount) {}

    bool empty() const { return filters_.empty(); }
    size_t size() const { return filters_.size(); }

    // The filtered copy of `scan`; `dropped` (when given) the returns the filters removed.
    LaserScan apply(const LaserScan &scan, size_t *dropped = nullptr) const;

private:
    std::vector<std::shared_ptr<const ScanFilter>> filters_;
    Transform mount_;
    mutable std::mutex mutex_;
    mutable RayDirections directions_;
};

}  // namespace robot
