#pragma once

#include <cstdint>

#include "sdk/orva20/transport/Location.h"

namespace orva20_sdk {

// A LAN device: its IPv4 address and data channel port, both in network byte order. Identity
// is the address alone, so a device that changes its data port stays the same device.
class LanLocation : public Location {
public:
    LanLocation(std::uint32_t address, std::uint16_t port);

    std::unique_ptr<Location> clone() const override;
    bool equals(const Location &other) const override;
    std::string toString() const override;

    std::uint32_t address() const { return address_; }
    std::uint16_t port() const { return port_; }

private:
    std::uint32_t address_;
    std::uint16_t port_;
};

}  // namespace orva20_sdk
