#pragma once

#include <atomic>
#include <string>

class ScanHealth;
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
std::string readTaviStream(tavi_sdk::Device &device, ScanHealth &health,
                           const std::atomic<bool> &stop);
std::string readLegacyStream(orva20_sdk::Device &device, ScanHealth &health,
                             const std::atomic<bool> &stop);
