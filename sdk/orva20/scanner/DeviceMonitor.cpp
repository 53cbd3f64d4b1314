/*
 * Turns repeated device scans into attach and detach events. Each poll gathers the locations from
 * both scanners, compares them with the list kept from the previous poll through hashed indexes,
 * replaces that list and then calls the callback. The first poll starts from an empty list, so it
 * reports each device it finds as attached. The kept list and the callback have no lock: register
 * the callback before starting, and do not call pollOnce() while the thread runs.
 */
#include "sdk/orva20/scanner/DeviceMonitor.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "sdk/orva20/scanner/LanDeviceScanner.h"
#include "sdk/orva20/scanner/UsbDeviceScanner.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/orva20/transport/UsbLocation.h"

namespace orva20_sdk {

namespace {

// The identity of a LAN or USB location as one number (kind, then address or bus and address).
std::optional<std::uint64_t> identityKey(const Location &location) {
    // The kind sits above the low 32 bits, so LAN and USB keys cannot collide. The port is not
    // part of the key: a LAN device that only changes its port causes no event.
    if (const auto *lan = dynamic_cast<const LanLocation *>(&location)) {
        return (std::uint64_t{1} << 32) | lan->address();
    }
    // Bus 1, address 5 gives 0x200000105.
    if (const auto *usb = dynamic_cast<const UsbLocation *>(&location)) {
        return (std::uint64_t{2} << 32) | (std::uint64_t{usb->busNumber()} << 8) |
               usb->deviceAddress();
    }
    return std::nullopt;
}

// Answers "does the list hold a location equal to this one" in constant time for the known
// kinds, so that comparing two polls of a thousand devices stays cheap.
class LocationIndex {
public:
    // Keeps plain pointers to locations without a key, so the listed locations must outlive the
    // index.
    explicit LocationIndex(const std::vector<std::unique_ptr<Location>> &list) {
        for (const auto &location : list) {
            if (const auto key = identityKey(*location)) {
                keys_.insert(*key);
            } else {
                others_.push_back(location.get());
            }
        }
    }

    bool containsEqual(const Location &location) const {
        if (const auto key = identityKey(location)) {
            if (keys_.count(*key) != 0) {
                return true;
            }
        }
        // Kinds without a key are compared one by one through equals().
        return std::any_of(others_.begin(), others_.end(),
                           [&location](const Location *other) { return other->equals(location); });
    }

private:
    std::unordered_set<std::uint64_t> keys_;
    std::vector<const Location *> others_;
};

}  // namespace

DeviceMonitor::DeviceMonitor()
    : DeviceMonitor(std::make_unique<UsbDeviceScanner>(), std::make_unique<LanDeviceScanner>()) {}

DeviceMonitor::DeviceMonitor(std::unique_ptr<DeviceScanner> usbScanner,
                             std::unique_ptr<DeviceScanner> lanScanner)
    : usbScanner_(std::move(usbScanner)), lanScanner_(std::move(lanScanner)) {}

// Destroying a joinable std::thread would end the process, and the thread still uses the members,
// so it is joined first.
DeviceMonitor::~DeviceMonitor() {
    stopMonitoring();
}

void DeviceMonitor::registerDeviceEventCallback(Callback callback) {
    callback_ = std::move(callback);
}

void DeviceMonitor::startMonitoring() {
    // The atomic exchange lets just one of several simultaneous callers create the thread.
    if (running_.exchange(true)) {
        return;
    }
    thread_ = std::thread(&DeviceMonitor::run, this);
}

// Must not be called from the callback: that runs on the polling thread, which cannot join itself.
void DeviceMonitor::stopMonitoring() {
    if (!running_.exchange(false)) {
        return;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void DeviceMonitor::run() {
    // There is no sleep here; the LAN scan, which blocks for its window, sets the pace.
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

    const LocationIndex currentIndex(current);
    const LocationIndex knownIndex(known_);
    std::vector<const Location *> removed;
    for (const auto &location : known_) {
        if (!currentIndex.containsEqual(*location)) {
            removed.push_back(location.get());
        }
    }
    std::vector<const Location *> added;
    for (const auto &location : current) {
        if (!knownIndex.containsEqual(*location)) {
            added.push_back(location.get());
        }
    }

    // Events carry their own clones, so the old list may go once they are made.
    std::vector<DeviceInfo> detached;
    for (const Location *location : removed) {
        detached.emplace_back(*location);
    }
    // Frees the old locations, so the pointers in removed dangle from here on. Those in added stay
    // good, because moving the vector hands over the same heap objects.
    known_ = std::move(current);

    // The list is updated even without a callback, so one set later hears only of later changes.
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
