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

// The reading side of `stream`, one per family, on a thread of their own: they read blocks
// through the device library, count each one in `health` and assemble scans with the same rules
// as the window. They keep waiting through silence (the caller watches for stalls) and return
// once `stop` is set, or with a sentence when the device fails for good.
// `onScan`, when set, sees every assembled scan on the reading thread, with the scanner's
// timestamp of its first block where the family has one, and null for a scan that could not be
// assembled (so that a recording shows the gap).
using ScanObserver = std::function<void(const LaserScan *scan, const uint64_t *timestampUs)>;
std::string readTaviStream(tavi_sdk::Device &device, ScanHealth &health,
                           const std::atomic<bool> &stop, const ScanObserver &onScan = {});
std::string readLegacyStream(orva20_sdk::Device &device, ScanHealth &health,
                             const std::atomic<bool> &stop, const ScanObserver &onScan = {});
