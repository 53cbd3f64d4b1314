/*
 * The two kinds of change that DeviceMonitor reports to its callback.
 */
#pragma once

namespace orva20_sdk {

enum class DeviceEvent : int {
    Attached = 0,
    Detached = 1,
};

}  // namespace orva20_sdk
