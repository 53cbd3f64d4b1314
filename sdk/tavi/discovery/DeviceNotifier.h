#pragma once

#include <functional>
#include <string>

#include "sdk/tavi/discovery/DeviceInfo.h"

namespace tavi_sdk {

// A source of scanner arrivals and departures. The manager sets both callbacks before start;
// the notifier calls them on its own thread. A callback that is not set is skipped.
class DeviceNotifier {
public:
    // Stops the notifier if it still runs.
    virtual ~DeviceNotifier() = default;
    // Prepares discovery (GUI thread, before start). False when it cannot run here.
    virtual bool init() = 0;
    // Starts the notifier's thread. Throws std::system_error when the thread cannot start.
    virtual void start() = 0;
    // Ends and joins the notifier's thread; no callback runs after it returns.
    virtual void stop() = 0;
    // Asks again where the scanner of instance `name` is (the service's current answer, not
    // what was found before), e.g. when it no longer answers at its address: a new address is
    // reported found and the one it replaces lost. Any thread; nothing where there is no way.
    virtual void lookUpAgain(const std::string &name) { (void)name; }

    std::function<void(const DeviceInfo &)> deviceFoundCallback;
    // Receives the instance name of a scanner that went away.
    std::function<void(const std::string &)> deviceLostCallback;
    // Receives a scanner that is no longer at the location it was found at (its instance name
    // and that location), while its instance stays: a new look-up found it elsewhere.
    std::function<void(const DeviceInfo &)> addressLostCallback;
};

}  // namespace tavi_sdk
