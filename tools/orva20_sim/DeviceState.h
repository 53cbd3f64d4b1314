#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "tools/orva20_sim/RequestRecord.h"
#include "tools/orva20_sim/SimulatorConfig.h"
#include "tools/orva20_sim/SimulatorSettings.h"

namespace orva20_sim {

// What the simulator's thread shares with the callers of Simulator (tests, the control
// channel). Every member is guarded by `mutex`, and the member functions expect it held;
// `changed` wakes those who wait for requests or scan packets.
struct DeviceState {
    explicit DeviceState(const SimulatorConfig &config);

    // Keeps a received request for requests() and wakes the waiters.
    void record(RequestRecord request);
    // Counts a sent scan packet and wakes the waiters.
    void countScanPacket();
    // What the device learns from a request: its own address (the local address towards the
    // sender, 0 when that is unknown) when none was given, and where scans go when no peer is
    // set.
    void learnFrom(std::uint32_t senderAddress, std::uint32_t routeAddress);
    // Runs with the stored settings and the persisted calibration, silent for `delayMs`.
    void reboot(std::uint32_t delayMs);
    // After a reboot the device answers nothing and sends no scans for a while.
    bool silentAt(std::chrono::steady_clock::time_point now) const { return now < silentUntil; }

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    SimulatorFaults faults;
    SimulatorSettings settings;
    bool addressKnown = false;
    bool streaming = true;
    std::chrono::steady_clock::time_point silentUntil;
    std::vector<RequestRecord> requests;
    std::uint64_t scanPacketsSent = 0;
};

}  // namespace orva20_sim
