/*
 * Merges the device events of two SDKs into one callback with a common scanner type. start() hooks
 * up the process-wide DNS-SD manager first and then a monitor owned by this object, and stop()
 * undoes both in that order. Either half can run without the other being up: dnsSd_ and monitor_
 * record which ones stop() has to end.
 */
#include "core/connections/ScannerWatch.h"

#include <exception>

#include "sdk/orva20/scanner/DeviceMonitor.h"
#include "sdk/tavi/discovery/DeviceManager.h"
#include "sdk/tavi/discovery/DnsSdDeviceNotifier.h"

ScannerWatch::ScannerWatch(Callback callback) : callback_(std::move(callback)) {}

ScannerWatch::~ScannerWatch() {
    stop();
}

void ScannerWatch::start(std::vector<std::string> &warnings) {
    auto &manager = tavi_sdk::DeviceManager::instance();
    // Without the DNS-SD service now the notifier keeps trying (and says so on standard
    // error): a daemon that starts later, or restarts, still brings its scanners.
    manager.registerNotifier(&tavi_sdk::DnsSdDeviceNotifier::instance());
    // Registered before monitoring starts, so that it is in place for the first event. Devices
    // that foundScanner() turns down are passed over, and any event other than Attached counts as
    // Gone.
    manager.registerDeviceEventCallback([this](tavi_sdk::DeviceEvent event,
                                               const tavi_sdk::DeviceInfo &info) {
        FoundScanner scanner;
        if (foundScanner(info, scanner)) {
            callback_(event == tavi_sdk::DeviceEvent::Attached ? Change::Appeared : Change::Gone,
                      scanner);
        }
    });
    manager.startMonitoring();
    dnsSd_ = true;
    try {
        monitor_ = std::make_unique<orva20_sdk::DeviceMonitor>();
        monitor_->registerDeviceEventCallback(
            [this](orva20_sdk::DeviceEvent event, orva20_sdk::DeviceInfo info) {
                FoundScanner scanner;
                if (foundScanner(info, scanner)) {
                    callback_(event == orva20_sdk::DeviceEvent::Attached ? Change::Appeared
                                                                         : Change::Gone,
                              scanner);
                }
            });
        monitor_->startMonitoring();
    } catch (const std::exception &e) {
        // Leaves monitor_ null so that stop() skips it; the failure becomes a warning and the
        // DNS-SD watch goes on.
        monitor_.reset();
        warnings.push_back(std::string("the ORVA-20 broadcast cannot be sent (") + e.what() +
                           "): ORVA-20 scanners on the LAN cannot be found; give them as "
                           "orva20://HOST");
    }
}

void ScannerWatch::lookUpAgain(const std::string &dnsSdName) {
    if (dnsSd_ && !dnsSdName.empty()) {
        tavi_sdk::DeviceManager::instance().lookUpAgain(dnsSdName);
    }
}

void ScannerWatch::stop() {
    if (dnsSd_) {
        auto &manager = tavi_sdk::DeviceManager::instance();
        manager.stopMonitoring();
        // The manager outlives this object and its callback holds `this`, so the callback is
        // cleared here. A second stop() finds the flag false and does nothing.
        manager.registerDeviceEventCallback(nullptr);
        dnsSd_ = false;
    }
    if (monitor_) {
        monitor_->stopMonitoring();
        monitor_.reset();
    }
}
