#pragma once

#include <cstdint>

namespace orva20_sim {

// The device's settings: `stored` is what the setters wrote (and the getters read), `active` is
// what the device runs with; a reboot copies stored to active. Addresses are numeric values
// (a.b.c.d = a*2^24 + ... + d).
struct SimulatorSettings {
    struct Network {
        std::uint32_t address = 0;
        std::uint32_t mask = 0;
        std::uint32_t peer = 0;  // 0 = follow the last sender
        std::uint16_t dataPort = 0;
    } stored, active;
    std::uint32_t currentPeer = 0;  // where scans go now
    std::uint16_t calibrationOffset = 0;
    std::uint16_t persistedOffset = 0;
    std::uint32_t reboots = 0;
};

}  // namespace orva20_sim
