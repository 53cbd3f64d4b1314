/*
 * Converts IPv4 addresses and ports between host order, which asio's numeric address calls use,
 * and the network order that the object stores. fromString goes through fromHostOrder, and the
 * text output goes through hostAddress and hostPort.
 */
#include "sdk/tavi/transport/NetworkLocation.h"

#include <asio/ip/address_v4.hpp>

namespace tavi_sdk {
namespace {

uint32_t swap32(uint32_t v) {
    return ((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24);
}

bool littleEndianHost() {
    const uint16_t probe = 1;
    // The lowest-addressed byte of 1 is 1 only on a little-endian host.
    return *reinterpret_cast<const uint8_t *>(&probe) == 1;
}

}  // namespace

// Network order is big-endian: byte-swap on little-endian hosts.
static uint32_t toNetwork32(uint32_t v) {
    // On a little-endian host 0x7F000001 becomes 0x0100007F.
    return littleEndianHost() ? swap32(v) : v;
}
static uint16_t toNetwork16(uint16_t v) {
    return littleEndianHost() ? static_cast<uint16_t>((v << 8) | (v >> 8)) : v;
}

NetworkLocation NetworkLocation::fromHostOrder(uint32_t address, uint16_t port) {
    return NetworkLocation(toNetwork32(address), toNetwork16(port));
}

bool NetworkLocation::fromString(const std::string &dotted, uint16_t hostPort,
                                 NetworkLocation &out) {
    asio::error_code error;
    // With an error_code argument, bad text is reported instead of thrown.
    const auto address = asio::ip::make_address_v4(dotted, error);
    if (error) {
        return false;
    }
    out = fromHostOrder(address.to_uint(), hostPort);
    return true;
}

uint32_t NetworkLocation::hostAddress() const {
    // Swapping twice restores the value, so the same function converts back.
    return toNetwork32(address_);
}
uint16_t NetworkLocation::hostPort() const {
    return toNetwork16(port_);
}

std::string NetworkLocation::addressString() const {
    return asio::ip::address_v4(hostAddress()).to_string();
}

std::string NetworkLocation::toString() const {
    return addressString() + ":" + std::to_string(hostPort());
}

std::unique_ptr<Location> NetworkLocation::clone() const {
    return std::make_unique<NetworkLocation>(*this);
}

}  // namespace tavi_sdk
