#pragma once

// Explicit little-endian field access for the wire, and conversions between numeric values and
// network byte order (the order of an IPv4 socket address) that do not depend on the host.

#include <cstdint>
#include <cstring>

namespace orva20_sdk {

inline std::uint16_t loadU16Le(const std::uint8_t *p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t loadU32Le(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void storeU16Le(std::uint8_t *p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value & 0xFF);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void storeU32Le(std::uint8_t *p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value & 0xFF);
    p[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    p[2] = static_cast<std::uint8_t>((value >> 16) & 0xFF);
    p[3] = static_cast<std::uint8_t>(value >> 24);
}

// Numeric value (a.b.c.d = a*2^24 + ... + d) to the value whose bytes in memory are a, b, c, d.
inline std::uint32_t numericToNetwork32(std::uint32_t numeric) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(numeric >> 24),
                                   static_cast<std::uint8_t>((numeric >> 16) & 0xFF),
                                   static_cast<std::uint8_t>((numeric >> 8) & 0xFF),
                                   static_cast<std::uint8_t>(numeric & 0xFF)};
    std::uint32_t network;
    std::memcpy(&network, bytes, sizeof network);
    return network;
}

inline std::uint32_t networkToNumeric32(std::uint32_t network) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &network, sizeof network);
    return (static_cast<std::uint32_t>(bytes[0]) << 24) |
           (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]);
}

inline std::uint16_t numericToNetwork16(std::uint16_t numeric) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(numeric >> 8),
                                   static_cast<std::uint8_t>(numeric & 0xFF)};
    std::uint16_t network;
    std::memcpy(&network, bytes, sizeof network);
    return network;
}

inline std::uint16_t networkToNumeric16(std::uint16_t network) {
    std::uint8_t bytes[2];
    std::memcpy(bytes, &network, sizeof network);
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

}  // namespace orva20_sdk
