#pragma once

namespace tavi_sdk {
class Device;
class DeviceBase;
}  // namespace tavi_sdk

// The newer family's requests that have no answer. Each returns whether the request went out:
// false when the device's session is closed and nothing was sent.
namespace tavi_requests {

bool sendReboot(tavi_sdk::DeviceBase &device);          // "device/reboot"
bool sendRebootToBootloader(tavi_sdk::Device &device);  // "device/rebootToBootloader"

}  // namespace tavi_requests
