#pragma once

#include <memory>

namespace orva20_sdk {
class DeviceScanner;
}
namespace tavi_sdk {
class DeviceManager;
class DeviceNotifier;
}  // namespace tavi_sdk

// What the device list discovers scanners with. The program uses product(): USB enumeration
// and the LAN broadcast for the older family, the platform's DNS-SD notifier for the newer
// one. Tests hand in scanners and notifiers that stay on loopback. Passed by value from the
// window down to the list; its members are destroyed out of line, so that those who pass it on
// need not see the scanner classes.
struct DeviceListDiscovery {
    DeviceListDiscovery();
    ~DeviceListDiscovery();
    DeviceListDiscovery(DeviceListDiscovery &&) noexcept;
    DeviceListDiscovery &operator=(DeviceListDiscovery &&) noexcept;

    // Either may be null and is then not polled.
    std::unique_ptr<orva20_sdk::DeviceScanner> usbScanner;
    std::unique_ptr<orva20_sdk::DeviceScanner> lanScanner;
    // Not owned; null leaves the newer family undiscovered.
    tavi_sdk::DeviceNotifier *taviNotifier = nullptr;
    // Not owned; null means the process-wide manager.
    tavi_sdk::DeviceManager *taviManager = nullptr;

    static DeviceListDiscovery product();
};
