/*
 * Defines the special members where the scanner classes are complete, as unique_ptr needs to
 * destroy them, and builds the program's own discovery set.
 */
#include "gui/devices/DeviceListDiscovery.h"

#include "sdk/orva20/scanner/DeviceScanner.h"
#include "sdk/orva20/scanner/LanDeviceScanner.h"
#include "sdk/orva20/scanner/UsbDeviceScanner.h"
#include "sdk/tavi/discovery/DnsSdDeviceNotifier.h"

DeviceListDiscovery::DeviceListDiscovery() = default;
DeviceListDiscovery::~DeviceListDiscovery() = default;
DeviceListDiscovery::DeviceListDiscovery(DeviceListDiscovery &&) noexcept = default;
DeviceListDiscovery &DeviceListDiscovery::operator=(DeviceListDiscovery &&) noexcept = default;

DeviceListDiscovery DeviceListDiscovery::product() {
    DeviceListDiscovery discovery;
    discovery.usbScanner = std::make_unique<orva20_sdk::UsbDeviceScanner>();
    discovery.lanScanner = std::make_unique<orva20_sdk::LanDeviceScanner>();
    // Borrowed from a singleton. taviManager stays null, which selects the process-wide manager.
    discovery.taviNotifier = &tavi_sdk::DnsSdDeviceNotifier::instance();
    return discovery;
}
