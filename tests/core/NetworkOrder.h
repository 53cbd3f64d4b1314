#pragma once

#include <cstdint>
#include <cstring>

// Host-order values turned into the network byte order that locations keep, on any host.
inline uint32_t networkOrder32(uint32_t host) {
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(host >> 24), static_cast<unsigned char>(host >> 16),
        static_cast<unsigned char>(host >> 8), static_cast<unsigned char>(host)};
    uint32_t out;
    std::memcpy(&out, bytes, sizeof out);
    return out;
}

inline uint16_t networkOrder16(uint16_t host) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(host >> 8),
                                    static_cast<unsigned char>(host)};
    uint16_t out;
    std::memcpy(&out, bytes, sizeof out);
    return out;
}
