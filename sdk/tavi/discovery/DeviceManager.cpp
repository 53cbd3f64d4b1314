/*
 * Holds the list of scanners now present and turns what the registered notifiers report into
 * Attached and Detached events for one callback. Reports arrive on a notifier's thread through the
 * lambdas that registerNotifier installs. Each report changes the list first and runs the callback
 * afterwards, with the event lock held across both, so events come out in the order in which the
 * list changed.
 */
#include "sdk/tavi/discovery/DeviceManager.h"

#include <algorithm>
#include <memory>

namespace tavi_sdk {

DeviceManager &DeviceManager::instance() {
    static DeviceManager manager;
    return manager;
}

// The notifiers are not owned, so they must still exist here if monitoring is on.
DeviceManager::~DeviceManager() {
    stopMonitoring();
}

bool DeviceManager::registerNotifier(DeviceNotifier *notifier) {
    if (!notifier) {
        return false;
    }
    // A notifier whose service is not there yet (avahi-daemon starting after the program) is
    // kept: once started it keeps trying and reports what it finds when the service comes.
    const bool ready = notifier->init();
    notifier->deviceFoundCallback = [this](const DeviceInfo &info) { onDeviceFound(info); };
    notifier->deviceLostCallback = [this](const std::string &name) { onDeviceLost(name); };
    notifier->addressLostCallback = [this](const DeviceInfo &info) { onAddressLost(info); };
    if (std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end()) {
        notifiers_.push_back(notifier);
    }
    return ready;
}

void DeviceManager::registerDeviceEventCallback(EventCallback callback) {
    callback_ = std::move(callback);
}

void DeviceManager::startMonitoring() {
    // Set before the loop, so that if one start throws, stopMonitoring still stops the notifiers
    // already started.
    monitoring_ = true;
    for (DeviceNotifier *notifier : notifiers_) {
        notifier->start();
    }
}

void DeviceManager::stopMonitoring() {
    if (!monitoring_) {
        return;
    }
    for (DeviceNotifier *notifier : notifiers_) {
        notifier->stop();
    }
    monitoring_ = false;
}

void DeviceManager::lookUpAgain(const std::string &name) {
    for (DeviceNotifier *notifier : notifiers_) {
        notifier->lookUpAgain(name);
    }
}

std::list<DeviceInfo> DeviceManager::devices() const {
    std::lock_guard<std::mutex> lock(listMutex_);
    return devices_;
}

void DeviceManager::onDeviceFound(const DeviceInfo &info) {
    std::lock_guard<std::mutex> event(eventMutex_);
    {
        std::lock_guard<std::mutex> list(listMutex_);
        devices_.push_back(info);
    }
    if (callback_) {
        callback_(Attached, info);
    }
}

void DeviceManager::onDeviceLost(const std::string &name) {
    drop([&name](const DeviceInfo &info) { return info.name() == name; });
}

void DeviceManager::onAddressLost(const DeviceInfo &gone) {
    // Comparing two DeviceInfo objects covers the location only, so the name has to be checked as
    // well.
    drop([&gone](const DeviceInfo &info) { return info.name() == gone.name() && info == gone; });
}

void DeviceManager::drop(const std::function<bool(const DeviceInfo &)> &matches) {
    std::lock_guard<std::mutex> event(eventMutex_);
    std::unique_ptr<DeviceInfo> lost;
    {
        std::lock_guard<std::mutex> list(listMutex_);
        auto it = std::find_if(devices_.begin(), devices_.end(), matches);
        if (it != devices_.end()) {
            // Copied before the erase, because the callback runs after the list lock is released
            // and still needs the device.
            lost = std::make_unique<DeviceInfo>(*it);
            devices_.erase(it);
        }
    }
    if (lost && callback_) {
        callback_(Detached, *lost);
    }
}

}  // namespace tavi_sdk
