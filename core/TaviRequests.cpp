#include "core/TaviRequests.h"

#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/device/DeviceBase.h"

namespace tavi_requests {
namespace {

// A request without an answer went out when the session numbered it.
template <typename Send>
bool wentOut(tavi_sdk::DeviceBase &device, Send send) {
    const int before = device.session().lastRequestId();
    send();
    return device.session().lastRequestId() != before;
}

}  // namespace

bool sendReboot(tavi_sdk::DeviceBase &device) {
    return wentOut(device, [&device] { device.reboot(); });
}

bool sendRebootToBootloader(tavi_sdk::Device &device) {
    return wentOut(device, [&device] { device.rebootToBootloader(); });
}

}  // namespace tavi_requests
