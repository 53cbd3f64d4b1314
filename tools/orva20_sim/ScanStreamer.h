#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>

#include "sdk/orva20/packets/PacketEncoder.h"
#include "tools/orva20_sim/DeviceState.h"
#include "tools/orva20_sim/Replay.h"
#include "tools/orva20_sim/RoomScene.h"
#include "tools/orva20_sim/SimulatorConfig.h"

namespace orva20_sim {

// The scan stream: 24 packets per revolution to the current peer and data port, sampled from
// the room or read from a recording at its pace. Simulator thread only; what it shares
// (faults, settings, the packet count) is in the DeviceState.
class ScanStreamer {
public:
    ScanStreamer(asio::io_context &io, DeviceState &state, const SimulatorConfig &config);

    // Binds the sending socket (throws asio::system_error).
    void open(const asio::ip::address_v4 &bindAddress);
    // Opens the recording to replay, if any (throws std::runtime_error when it cannot be
    // served), and starts the packet timer; the first revolution starts now.
    void start();
    void close();

private:
    void schedule();
    void sendPacket();
    // The next packet of the revolution, false when the recording is over.
    bool nextPacket(double seconds, orva20_sdk::ScanFields &fields);

    const SimulatorConfig &config_;
    DeviceState &state_;
    asio::ip::udp::socket socket_;
    asio::steady_timer timer_;
    RoomScene scene_;
    std::vector<std::uint16_t> revolution_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point nextScan_;
    std::uint64_t packetCounter_ = 0;
    std::unique_ptr<Replay> replay_;  // null: the room
    bool replayOver_ = false;
};

}  // namespace orva20_sim
