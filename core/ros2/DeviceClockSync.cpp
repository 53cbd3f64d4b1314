#include "core/ros2/DeviceClockSync.h"

#include <algorithm>
#include <cstdlib>

namespace ros2msg {

int64_t DeviceClockSync::toHost(uint32_t deviceUs, int64_t hostArrivalNs) {
    if (started_) {
        const uint32_t delta = deviceUs - lastDeviceUs_;
        const int64_t deviceElapsed = static_cast<int64_t>(delta) * 1000;
        const int64_t hostElapsed = hostArrivalNs - lastArrivalNs_;
        // A counter that went backwards shows as a huge forward step; host and device must
        // agree on the time that passed, or the pairing is lost.
        if (std::llabs(hostElapsed - deviceElapsed) > kResyncNs) {
            started_ = false;
        } else {
            deviceNs_ += deviceElapsed;
            const int64_t observed = hostArrivalNs - deviceNs_;
            const auto allowance = static_cast<int64_t>(deviceElapsed * kMaxDriftPpm * 1e-6);
            offsetNs_ = std::min(observed, offsetNs_ + allowance);
        }
    }
    if (!started_) {
        started_ = true;
        deviceNs_ = static_cast<int64_t>(deviceUs) * 1000;
        offsetNs_ = hostArrivalNs - deviceNs_;
        lastStampNs_ = hostArrivalNs - 1;
    }
    lastDeviceUs_ = deviceUs;
    lastArrivalNs_ = hostArrivalNs;
    lastStampNs_ = std::max(deviceNs_ + offsetNs_, lastStampNs_ + 1);
    return lastStampNs_;
}

}  // namespace ros2msg
