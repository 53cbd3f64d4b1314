#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/scanners/Discovery.h"

namespace orva20_sdk {
class DeviceMonitor;
}

// Discovery of both families for as long as a program runs (DNS-SD for the newer family, the
// broadcast and USB enumeration for the older one), telling each scanner that appears or goes.
// The callback runs on the families' discovery threads. One per process: the newer family's
// device manager is process-wide.
class ScannerWatch {
public:
    enum class Change { Appeared, Gone };
    using Callback = std::function<void(Change, const FoundScanner &)>;

    explicit ScannerWatch(Callback callback);
    ~ScannerWatch();
    ScannerWatch(const ScannerWatch &) = delete;
    ScannerWatch &operator=(const ScannerWatch &) = delete;

    // Starts both families' discovery; what hides a family (no DNS-SD daemon, no broadcast
    // socket) is added to `warnings`.
    void start(std::vector<std::string> &warnings);
    void stop();

private:
    Callback callback_;
    bool dnsSd_ = false;
    std::unique_ptr<orva20_sdk::DeviceMonitor> monitor_;
};
