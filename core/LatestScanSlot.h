#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

struct LaserScan;

// Hands a live view the newest scan and nothing older. The scan thread puts each scan it has
// assembled, replacing one the viewer has not taken yet (that one is counted as skipped for
// display); the viewer takes whatever is newest when it gets round to it. However slow the
// viewer, at most one scan waits, so what it shows is at most one scan period plus its own
// work old, and memory does not grow.
class LatestScanSlot {
public:
    // Scan thread. True when the slot was empty: the viewer must be told that a scan waits.
    // False when an untaken scan was replaced: the viewer has been told already.
    bool put(std::shared_ptr<LaserScan> scan);
    // Viewer. The newest scan, or null when none waits; the slot is empty afterwards.
    std::shared_ptr<LaserScan> take();
    // Scans replaced before the viewer took them, since the slot was made.
    uint64_t skipped() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<LaserScan> scan_;
    uint64_t skipped_ = 0;
};
