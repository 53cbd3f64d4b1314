#pragma once

#include <cstdint>

#include "sdk/orva20/transport/Location.h"

namespace orva20_sdk {

// A USB device: bus number and device address. Identity is both fields.
class UsbLocation : public Location {
public:
    UsbLocation(std::uint8_t busNumber, std::uint8_t deviceAddress);

    std::unique_ptr<Location> clone() const override;
    bool equals(const Location &other) const override;
    std::string toString() const override;

    std::uint8_t busNumber() const { return busNumber_; }
    std::uint8_t deviceAddress() const { return deviceAddress_; }

private:
    std::uint8_t busNumber_;
    std::uint8_t deviceAddress_;
};

}  // namespace orva20_sdk
