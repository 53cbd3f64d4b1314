#pragma once

namespace orva20_sdk {

// The family's two models differ only in how they are attached: the USB-attached scanner is
// the B variant, the LAN-attached one the C variant. The devices do not report a model.
constexpr const char *kUsbModelName = "ORVA-20B";
constexpr const char *kLanModelName = "ORVA-20C";

inline const char *modelName(bool usb) {
    return usb ? kUsbModelName : kLanModelName;
}

}  // namespace orva20_sdk
