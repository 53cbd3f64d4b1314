#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "sdk/orva20/scanner/DeviceEvent.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/scanner/DeviceScanner.h"

namespace orva20_sdk {

// Polls the USB scanner and then the LAN scanner back to back on a thread of its own and
// reports every change against the previous poll: all Detached events of a poll first, then
// its Attached events. The callback runs on the polling thread.
class DeviceMonitor {
public:
    using Callback = std::function<void(DeviceEvent, DeviceInfo)>;

    // The real scanners; throws when the LAN scanner cannot open its broadcast socket.
    DeviceMonitor();
    // Given scanners (tests); either may be null and is then skipped.
    DeviceMonitor(std::unique_ptr<DeviceScanner> usbScanner,
                  std::unique_ptr<DeviceScanner> lanScanner);
    ~DeviceMonitor();

    DeviceMonitor(const DeviceMonitor &) = delete;
    DeviceMonitor &operator=(const DeviceMonitor &) = delete;

    // Call once before startMonitoring().
    void registerDeviceEventCallback(Callback callback);
    // Starts the polling thread; does nothing when already running.
    void startMonitoring();
    // Clears the running flag and joins the thread, which finishes its poll first (about one
    // second). Does nothing when not running.
    void stopMonitoring();
    bool isMonitoring() const { return running_; }

    // One poll on the caller's thread (the polling thread's body); for tests.
    void pollOnce();

private:
    void run();

    std::unique_ptr<DeviceScanner> usbScanner_;
    std::unique_ptr<DeviceScanner> lanScanner_;
    std::vector<std::unique_ptr<Location>> known_;
    Callback callback_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace orva20_sdk
