/*
 * Implements the USB kind of location, compared by bus number and device address together and
 * printed zero-padded, as in "USB 001:005".
 */
#include "sdk/orva20/transport/UsbLocation.h"

#include <cstdio>

namespace orva20_sdk {

UsbLocation::UsbLocation(std::uint8_t busNumber, std::uint8_t deviceAddress)
    : busNumber_(busNumber), deviceAddress_(deviceAddress) {}

std::unique_ptr<Location> UsbLocation::clone() const {
    return std::make_unique<UsbLocation>(*this);
}

bool UsbLocation::equals(const Location &other) const {
    const auto *usb = dynamic_cast<const UsbLocation *>(&other);
    return usb != nullptr && usb->busNumber_ == busNumber_ && usb->deviceAddress_ == deviceAddress_;
}

std::string UsbLocation::toString() const {
    // Two 8-bit values take at most three digits each, so the longest text is 11 characters plus
    // the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "USB %03u:%03u", static_cast<unsigned>(busNumber_),
                  static_cast<unsigned>(deviceAddress_));
    return text;
}

}  // namespace orva20_sdk
