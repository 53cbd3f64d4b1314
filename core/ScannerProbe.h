#pragma once

#include <memory>
#include <string>

#include "core/DeviceAddress.h"
#include "core/GenericDeviceInfo.h"

// A scanner named by address, checked before it is listed as if discovery had found it: the
// host is looked up and the scanner must answer (the newer family also says its model, which
// names the row). Blocks the calling thread for up to a few time-outs; never throws.
struct ScannerProbe {
    static constexpr int kTimeoutMs = 2000;

    std::shared_ptr<GenericDeviceInfo> found;  // null when the check failed
    std::string problem;                       // why, one sentence, when it failed

    // `address` must be a Tavi, Legacy or Usb address (a name is refused).
    static ScannerProbe run(const DeviceAddress &address, int timeoutMs = kTimeoutMs);
};
