#include "sdk/orva20/scanner/DeviceMonitor.h"

#include <algorithm>

#include "sdk/orva20/scanner/LanDeviceScanner.h"
#include "sdk/orva20/scanner/UsbDeviceScanner.h"

namespace orva20_sdk {

namespace {

bool containsEqual(const std::vector<std::unique_ptr<Location>> &list, const Location &location) {
    return std::any_of(list.begin(), list.end(),
                       [&location](const auto &candidate) { return candidate->equals(location); });
}

}  // namespace

DeviceMonitor::DeviceMonitor()
    : DeviceMonitor(std::make_unique<UsbDeviceScanner>(), std::make_unique<LanDeviceScanner>()) {}

DeviceMonitor::DeviceMonitor(std::unique_ptr<DeviceScanner> usbScanner,
                             std::unique_ptr<DeviceScanner> lanScanner)
    : usbScanner_(std::move(usbScanner)), lanScanner_(std::move(lanScanner)) {}

DeviceMonitor::~DeviceMonitor() {
    stopMonitoring();
}

void DeviceMonitor::registerDeviceEventCallback(Callback callback) {
    callback_ = std::move(callback);
}

void DeviceMonitor::startMonitoring() {
    if (running_.exchange(true)) {
        return;
    }
    thread_ = std::thread(&DeviceMonitor::run, this);
}

void DeviceMonitor::stopMonitoring() {
    if (!running_.exchange(false)) {
        return;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void DeviceMonitor::run() {
    while (running_) {
        pollOnce();
    }
}

void DeviceMonitor::pollOnce() {
    std::vector<std::unique_ptr<Location>> current;
    for (DeviceScanner *scanner : {usbScanner_.get(), lanScanner_.get()}) {
        if (scanner == nullptr) {
            continue;
        }
        for (auto &location : scanner->scan()) {
            current.push_back(std::move(location));
        }
    }

    std::vector<const Location *> removed;
    for (const auto &location : known_) {
        if (!containsEqual(current, *location)) {
            removed.push_back(location.get());
        }
    }
    std::vector<const Location *> added;
    for (const auto &location : current) {
        if (!containsEqual(known_, *location)) {
            added.push_back(location.get());
        }
    }

    // Events carry their own clones, so the old list may go once they are made.
    std::vector<DeviceInfo> detached;
    for (const Location *location : removed) {
        detached.emplace_back(*location);
    }
    known_ = std::move(current);

    if (!callback_) {
        return;
    }
    for (DeviceInfo &info : detached) {
        callback_(DeviceEvent::Detached, std::move(info));
    }
    for (const Location *location : added) {
        callback_(DeviceEvent::Attached, DeviceInfo(*location));
    }
}

}  // namespace orva20_sdk
