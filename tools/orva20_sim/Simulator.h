#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>

#include "sdk/orva20/packets/Command.h"
#include "tools/orva20_sim/ControlChannel.h"
#include "tools/orva20_sim/ControlCommands.h"
#include "tools/orva20_sim/DeviceState.h"
#include "tools/orva20_sim/Replay.h"
#include "tools/orva20_sim/RequestRecord.h"
#include "tools/orva20_sim/RoomScene.h"
#include "tools/orva20_sim/ScanStreamer.h"
#include "tools/orva20_sim/SimulatorConfig.h"
#include "tools/orva20_sim/SimulatorSettings.h"

namespace orva20_sim {

// An ORVA-20C on UDP: answers discovery and every command on its command port, streams 24 scan
// packets per revolution to its peer, and misbehaves on demand (SimulatorFaults). Runs on one
// thread of its own between start() and stop(); every other member may be called from any
// thread.
class Simulator {
public:
    explicit Simulator(SimulatorConfig config);
    ~Simulator();

    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // Binds the sockets (throws asio::system_error when a port is taken) and starts the thread.
    void start();
    void stop();

    // The bound command port (useful with port 0) and control port (0 when none).
    std::uint16_t commandPort() const;
    std::uint16_t controlPort() const;

    void setFaults(const SimulatorFaults &faults);
    SimulatorFaults faults() const;
    void setStreaming(bool on);
    SimulatorSettings settings() const;

    std::vector<RequestRecord> requests() const;
    void clearRequests();
    // Waits until at least `count` requests were received (true) or the time ran out.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    std::uint64_t scanPacketsSent() const;
    // Waits until at least `count` scan packets were sent in total.
    bool waitForScanPackets(std::uint64_t count, std::chrono::milliseconds timeout) const;

    // One line of the text control channel ("help" lists them); returns the answer.
    std::string control(const std::string &line);

private:
    void receiveCommand();
    void moveCommandSocket(const asio::ip::address_v4 &address);
    void handleDatagram(std::size_t bytes, const asio::ip::udp::endpoint &sender);
    void answer(std::vector<std::uint8_t> bytes, const asio::ip::udp::endpoint &to,
                std::uint32_t delayMs);
    std::uint32_t localAddressTowards(const asio::ip::udp::endpoint &peer);

    SimulatorConfig config_;
    asio::io_context io_;
    asio::ip::udp::socket commandSocket_;
    ControlChannel controlChannel_;
    std::thread thread_;

    std::array<std::uint8_t, 2048> commandBuffer_{};
    asio::ip::udp::endpoint commandSender_;

    DeviceState state_;
    ControlCommands controlCommands_;
    // Command state (simulator thread only).
    std::deque<std::uint32_t> seenRequests_;
    long lastRebootSequence_ = -1;

    ScanStreamer scanStreamer_;
};

}  // namespace orva20_sim
