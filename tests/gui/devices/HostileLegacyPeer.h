#pragma once

// An older-family scanner that misbehaves on purpose, on loopback, for the robustness tests
// of the device list item. It runs its own thread, so it keeps sending while the GUI thread
// is blocked.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// What a hostile older-family scanner sends to the host's data port.
struct LegacyAttack {
    std::vector<std::vector<uint8_t>> burst;  // each datagram sent burstRepeat times
    size_t burstRepeat = 0;
    std::vector<uint8_t> trickle;  // then this every 20 ms until stop() (or 15 s)
};

// An older-family scanner streaming from 127.0.0.1 to 127.0.0.1:`dataPort`. The older family
// has no stop request: the test says when the scanner stops.
class HostileLegacyPeer {
public:
    HostileLegacyPeer(LegacyAttack attack, uint16_t dataPort);
    ~HostileLegacyPeer();

    void start();
    void stop();
    bool burstSent() const { return burstSent_.load(); }
    int trickled() const { return trickled_.load(); }

    // A valid scan packet of block `block` with `points` range codes of 250 (2.5 m).
    static std::vector<uint8_t> scanPacket(uint8_t block, size_t points = 16);

private:
    void run();

    LegacyAttack attack_;
    uint16_t dataPort_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> burstSent_{false};
    std::atomic<int> trickled_{0};
};
