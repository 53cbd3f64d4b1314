#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/tavi/discovery/DeviceEvent.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/discovery/DeviceNotifier.h"

namespace tavi_sdk {

// Keeps the newer-family scanners that are present and reports each arrival and departure to
// one callback. The callback runs on a notifier's thread with the event lock held, so it must
// not call back into the manager; it hands the event on (e.g. through a queued signal).
//
// Use from the GUI thread:
//   auto &manager = DeviceManager::instance();
//   manager.registerNotifier(&DnsSdDeviceNotifier::instance());
//   manager.registerDeviceEventCallback([](DeviceEvent event, const DeviceInfo &info) {...});
//   manager.startMonitoring();
//   ...
//   manager.stopMonitoring();  // before static teardown
class DeviceManager {
public:
    using EventCallback = std::function<void(DeviceEvent, const DeviceInfo &)>;

    // The process-wide manager.
    static DeviceManager &instance();

    DeviceManager() = default;
    // Stops monitoring if it is still on.
    ~DeviceManager();
    DeviceManager(const DeviceManager &) = delete;
    DeviceManager &operator=(const DeviceManager &) = delete;

    // Initialises `notifier` and routes its reports here; it is started by startMonitoring,
    // not here. The manager does not own it. False when init failed (no DNS-SD service yet):
    // the notifier is registered all the same and keeps trying once started. Registering the
    // same notifier again only initialises it again.
    bool registerNotifier(DeviceNotifier *notifier);
    // Replaces the event callback. Takes no lock: call it before startMonitoring.
    void registerDeviceEventCallback(EventCallback callback);
    // Starts every registered notifier in registration order. Call once before stopping.
    void startMonitoring();
    // Stops every notifier (joining their threads); nothing while not monitoring.
    void stopMonitoring();

    // Has every notifier ask again where the scanner of instance `name` is (see
    // DeviceNotifier::lookUpAgain). Any thread, not from the event callback.
    void lookUpAgain(const std::string &name);

    // A copy of the devices present, in order of arrival.
    std::list<DeviceInfo> devices() const;

private:
    void onDeviceFound(const DeviceInfo &info);
    void onDeviceLost(const std::string &name);
    void onAddressLost(const DeviceInfo &info);
    // Drops the first device that `matches` and reports it Detached.
    void drop(const std::function<bool(const DeviceInfo &)> &matches);

    EventCallback callback_;
    std::vector<DeviceNotifier *> notifiers_;
    bool monitoring_ = false;
    std::mutex eventMutex_;         // serialises whole events, including the callback
    mutable std::mutex listMutex_;  // guards devices_ only; taken after eventMutex_
    std::list<DeviceInfo> devices_;
};

}  // namespace tavi_sdk
