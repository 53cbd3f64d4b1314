#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/ip/udp.hpp>

#include "tools/orva20_sim/DeviceCommands.h"
#include "tools/orva20_sim/DeviceState.h"
#include "tools/orva20_sim/FirstSendFilter.h"
#include "tools/orva20_sim/RequestRecord.h"
#include "tools/orva20_sim/SimulatorConfig.h"

namespace orva20_sim {

// The device's command port: records every request and discovery, answers the valid ones
// (DeviceCommands) with the faults that are switched on, and restarts the device when a
// reboot asks for it. Simulator thread only.
class CommandService {
public:
    // `config` stays the simulator's: an applied address change moves its bind address.
    CommandService(asio::io_context &io, DeviceState &state, SimulatorConfig &config);

    // Binds the command socket (throws asio::system_error when the port is taken).
    void open(const asio::ip::address_v4 &bindAddress, std::uint16_t port);
    // Starts receiving.
    void start();
    void close();
    // The bound port, 0 when not open.
    std::uint16_t port() const;

private:
    void receive();
    void handleDatagram(std::size_t bytes, const asio::ip::udp::endpoint &sender);
    // The faults that drop a request unanswered.
    bool admits(const RequestRecord &request, const SimulatorFaults &faults);
    void send(std::vector<std::uint8_t> bytes, const asio::ip::udp::endpoint &to,
              std::uint32_t delayMs);
    // The local address towards `sender` while the device does not know its own, else 0.
    std::uint32_t routeAddressIfUnknown(const asio::ip::udp::endpoint &sender);
    std::uint32_t localAddressTowards(const asio::ip::udp::endpoint &peer);
    void takeAddress(std::uint32_t before, std::uint32_t after, std::uint32_t mask);
    void moveSocket(const asio::ip::address_v4 &address);

    asio::io_context &io_;
    DeviceState &state_;
    SimulatorConfig &config_;
    asio::ip::udp::socket socket_;
    std::array<std::uint8_t, 2048> buffer_{};
    asio::ip::udp::endpoint sender_;
    DeviceCommands commands_;
    FirstSendFilter firstSends_;
};

}  // namespace orva20_sim
