#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class ScanHealth;
struct LaserScan;
namespace orva20_sdk {
class Device;
}
namespace tavi_sdk {
class Device;
}

// When a scan's first block arrived: the scanner's own timestamp of it where the family has one
// (microseconds, wrapping at 2^32; null otherwise) and the host's CLOCK_REALTIME on arrival.
struct ScanArrival {
    const uint64_t *deviceTimestampUs = nullptr;
    int64_t firstBlockRealtimeNs = 0;
};

// The reading side of a scan stream, one per family, on a thread of their own: they read blocks
// through the device library, count each one in `health` and assemble scans with the same rules
// as the window. They return once `stop` is set, with a sentence when the device fails for good,
// or, with `stallSeconds` above 0, when no block came for that long ("no scan for 3.0 s").
// `onScan`, when set, sees every assembled scan on the reading thread, and null for a scan that
// could not be assembled (so that a recording shows the gap).
using ScanObserver = std::function<void(const LaserScan *scan, const ScanArrival &arrival)>;
std::string readTaviStream(tavi_sdk::Device &device, ScanHealth &health,
                           const std::atomic<bool> &stop, const ScanObserver &onScan = {},
                           double stallSeconds = 0);
std::string readLegacyStream(orva20_sdk::Device &device, ScanHealth &health,
                             const std::atomic<bool> &stop, const ScanObserver &onScan = {},
                             double stallSeconds = 0);
