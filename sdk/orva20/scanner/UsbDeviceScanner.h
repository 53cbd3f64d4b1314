#pragma once

#include "sdk/orva20/scanner/DeviceScanner.h"

struct libusb_context;

namespace orva20_sdk {

// Enumerates USB devices with vendor 0x16D0 and product 0x0DB7 through a libusb context of its
// own. Where USB cannot be used at all (no libusb back end), every scan is empty.
class UsbDeviceScanner : public DeviceScanner {
public:
    UsbDeviceScanner();
    ~UsbDeviceScanner() override;

    // One UsbLocation (bus number, device address) per matching device, in enumeration order.
    std::vector<std::unique_ptr<Location>> scan() override;

private:
    libusb_context *context_ = nullptr;
};

}  // namespace orva20_sdk
