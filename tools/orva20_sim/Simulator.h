#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>

#include "tools/orva20_sim/CommandService.h"
#include "tools/orva20_sim/ControlChannel.h"
#include "tools/orva20_sim/ControlCommands.h"
#include "tools/orva20_sim/DeviceState.h"
#include "tools/orva20_sim/RequestRecord.h"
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
    SimulatorConfig config_;
    DeviceState state_;
    asio::io_context io_;
    CommandService commandService_;
    ScanStreamer scanStreamer_;
    ControlChannel controlChannel_;
    ControlCommands controlCommands_;
    std::thread thread_;
};

}  // namespace orva20_sim
