/*
 * Lists matching USB devices by comparing the descriptors of the devices libusb reports, without
 * opening them. The context made in the constructor serves each scan and is released in the
 * destructor; a null context marks failed initialisation.
 */
#include "sdk/orva20/scanner/UsbDeviceScanner.h"

#include <libusb.h>

#include "sdk/orva20/transport/Constants.h"
#include "sdk/orva20/transport/UsbLocation.h"

namespace orva20_sdk {

UsbDeviceScanner::UsbDeviceScanner() {
    if (libusb_init(&context_) != 0) {
        context_ = nullptr;
    }
}

UsbDeviceScanner::~UsbDeviceScanner() {
    if (context_ != nullptr) {
        libusb_exit(context_);
    }
}

std::vector<std::unique_ptr<Location>> UsbDeviceScanner::scan() {
    std::vector<std::unique_ptr<Location>> found;
    if (context_ == nullptr) {
        return found;
    }
    libusb_device **list = nullptr;
    const ssize_t count = libusb_get_device_list(context_, &list);
    // A negative count is a libusb error code, and there is no list to free.
    if (count < 0) {
        return found;
    }
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor;
        // A device whose descriptor cannot be read is skipped.
        if (libusb_get_device_descriptor(list[i], &descriptor) == 0 &&
            descriptor.idVendor == kUsbVendorId && descriptor.idProduct == kUsbProductId) {
            found.push_back(std::make_unique<UsbLocation>(libusb_get_bus_number(list[i]),
                                                          libusb_get_device_address(list[i])));
        }
    }
    // The 1 also drops the list's reference to each device; the locations hold only numbers, so
    // they remain usable.
    libusb_free_device_list(list, 1);
    return found;
}

}  // namespace orva20_sdk
