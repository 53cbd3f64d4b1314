/*
 * Keeps at most one scan under a mutex: put swaps the new scan in and take swaps null in, so a put
 * that gets a scan back knows that the viewer missed it.
 */
#include "core/LatestScanSlot.h"

#include <utility>

#include "core/LaserScan.h"

bool LatestScanSlot::put(std::shared_ptr<LaserScan> scan) {
    std::shared_ptr<LaserScan> replaced;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        replaced = std::exchange(scan_, std::move(scan));
        if (replaced) {
            ++skipped_;
        }
    }
    // The replaced scan is released outside the lock.
    return !replaced;
}

std::shared_ptr<LaserScan> LatestScanSlot::take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(scan_, nullptr);
}

uint64_t LatestScanSlot::skipped() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return skipped_;
}
