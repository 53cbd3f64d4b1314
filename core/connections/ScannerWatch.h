#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/connections/Discovery.h"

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

    // Starts both families' discovery; a broadcast socket that cannot be had is added to
    // `warnings`. An unreachable DNS-SD daemon is retried until stop(), and said on standard
    // error by the notifier.
    void start(std::vector<std::string> &warnings);
    void stop();
    // A newer-family scanner of that DNS-SD instance name no longer answers at its address:
    // DNS-SD is asked again where it is, and a new address comes as Appeared (the old one as
    // Gone). Any thread; nothing while not started.
    void lookUpAgain(const std::string &dnsSdName);

private:
    Callback callback_;
    bool dnsSd_ = false;  // the DNS-SD watch is started
    std::unique_ptr<orva20_sdk::DeviceMonitor> monitor_;
};
