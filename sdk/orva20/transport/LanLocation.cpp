/*
 * Implements the LAN kind of location: copying, comparison by address and text output, with the
 * stored network-order values converted only for printing.
 */
#include "sdk/orva20/transport/LanLocation.h"

#include "sdk/orva20/packets/ByteOrder.h"

namespace orva20_sdk {

LanLocation::LanLocation(std::uint32_t address, std::uint16_t port)
    : address_(address), port_(port) {}

std::unique_ptr<Location> LanLocation::clone() const {
    return std::make_unique<LanLocation>(*this);
}

bool LanLocation::equals(const Location &other) const {
    // The pointer form of the cast yields null for another kind.
    const auto *lan = dynamic_cast<const LanLocation *>(&other);
    return lan != nullptr && lan->address_ == address_;
}

std::string LanLocation::toString() const {
    // The first octet is now in the top bits: 0xC0A80105 prints as 192.168.1.5.
    const std::uint32_t numeric = networkToNumeric32(address_);
    return "LAN " + std::to_string(numeric >> 24) + "." + std::to_string((numeric >> 16) & 0xFF) +
           "." + std::to_string((numeric >> 8) & 0xFF) + "." + std::to_string(numeric & 0xFF) +
           ":" + std::to_string(networkToNumeric16(port_));
}

}  // namespace orva20_sdk
