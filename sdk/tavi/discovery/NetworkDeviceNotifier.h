#pragma once

#include "sdk/tavi/discovery/DeviceNotifier.h"

namespace tavi_sdk {

// A notifier that finds scanners on the network.
class NetworkDeviceNotifier : public DeviceNotifier {};

}  // namespace tavi_sdk
