#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "core/time/DeviceClock.h"

class ScanHealth;
struct LaserScan;
namespace orva20_sdk {
class Device;
}
namespace tavi_sdk {
class Device;
}

// When a scan's first block arrived: the host's CLOCK_REALTIME on arrival and, where the family
// has timestamps, what the scanner's clock model made of the block's.
struct ScanArrival {
    int64_t firstBlockRealtimeNs = 0;
    bool clocked = false;
    DeviceClock::Reading firstBlock;
};

// The reading side of a scan stream, one per family, on a thread of their own: they read blocks
// through the device library, pass the newer family's timestamps through `clock`, count each
// block in `health` (by the clock's time once it has one) and assemble scans with the same
// rules as the window. They return once `stop` is set, with a sentence when the device fails for
// good, or, with `stallSeconds` above 0, when no block came for that long ("no scan for 3.0 s").
// `onScan`, when set, sees every assembled scan on the reading thread, and null for a scan that
// could not be assembled (so that a recording shows the gap).
using ScanObserver = std::function<void(const LaserScan *scan, const ScanArrival &arrival)>;
std::string readTaviStream(tavi_sdk::Device &device, ScanHealth &health, DeviceClock &clock,
                           const std::atomic<bool> &stop, const ScanObserver &onScan = {},
                           double stallSeconds = 0);
std::string readLegacyStream(orva20_sdk::Device &device, ScanHealth &health,
                             const std::atomic<bool> &stop, const ScanObserver &onScan = {},
                             double stallSeconds = 0);
