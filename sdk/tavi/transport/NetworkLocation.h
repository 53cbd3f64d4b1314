#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/tavi/transport/Location.h"

namespace tavi_sdk {

// IPv4 address and TCP port of a scanner, both kept in network byte order as in a socket
// address.
class NetworkLocation : public Location {
public:
    NetworkLocation() = default;
    // Both values in network byte order.
    NetworkLocation(uint32_t address, uint16_t port) : address_(address), port_(port) {}

    // Builds a location from values in host byte order (e.g. 0x7F000001, 2105).
    static NetworkLocation fromHostOrder(uint32_t address, uint16_t port);
    // Parses dotted IPv4 text; returns false and leaves `out` alone when it does not parse.
    static bool fromString(const std::string &dotted, uint16_t hostPort, NetworkLocation &out);

    uint32_t address() const { return address_; }  // network byte order
    uint16_t port() const { return port_; }        // network byte order
    void setAddress(uint32_t address) { address_ = address; }
    void setPort(uint16_t port) { port_ = port; }

    uint32_t hostAddress() const;       // host byte order
    uint16_t hostPort() const;          // host byte order
    std::string addressString() const;  // dotted quad

    bool operator==(const NetworkLocation &other) const {
        return address_ == other.address_ && port_ == other.port_;
    }
    bool operator!=(const NetworkLocation &other) const { return !(*this == other); }

    std::string toString() const override;  // "a.b.c.d:port"
    std::unique_ptr<Location> clone() const override;

private:
    uint32_t address_ = 0;
    uint16_t port_ = 0;
};

}  // namespace tavi_sdk
