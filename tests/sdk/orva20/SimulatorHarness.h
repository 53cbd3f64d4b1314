#pragma once

// A simulated device on loopback with ephemeral ports, and small socket helpers for tests.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include "sdk/orva20/packets/ByteOrder.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "tests/core/SimulatorPorts.h"
#include "tools/orva20_sim/Simulator.h"

namespace orva20_test {

using ::freeUdpPort;  // a UDP port that is free and stays so until the test binds it

inline std::uint32_t networkAddress(const char *dotted) {
    return orva20_sdk::numericToNetwork32(asio::ip::make_address_v4(dotted).to_uint());
}

// The simulator on 127.0.0.1 with a free command port, streaming to 127.0.0.1:<free port>.
struct SimulatorHarness {
    explicit SimulatorHarness(orva20_sim::SimulatorConfig config = baseConfig()) {
        simulator = std::make_unique<orva20_sim::Simulator>(config);
        simulator->start();
        dataPort = config.dataPort;
    }

    static orva20_sim::SimulatorConfig baseConfig() {
        orva20_sim::SimulatorConfig config;
        config.bindAddress = "127.0.0.1";
        config.commandPort = 0;
        config.peerAddress = "127.0.0.1";
        config.dataPort = freeUdpPort();
        config.streaming = false;
        return config;
    }

    orva20_sdk::LanLocation location() const {
        return orva20_sdk::LanLocation(networkAddress("127.0.0.1"),
                                       orva20_sdk::numericToNetwork16(dataPort));
    }
    std::uint16_t commandPort() const { return simulator->commandPort(); }

    std::unique_ptr<orva20_sim::Simulator> simulator;
    std::uint16_t dataPort = 0;
};

// A plain UDP socket on a given local address (e.g. 127.0.0.2, a foreign host on loopback).
class UdpPeer {
public:
    explicit UdpPeer(const char *address = "127.0.0.1", std::uint16_t port = 0)
        : socket_(io_, asio::ip::udp::endpoint(asio::ip::make_address_v4(address), port)) {}

    void sendTo(const std::vector<std::uint8_t> &bytes, const char *address, std::uint16_t port) {
        socket_.send_to(asio::buffer(bytes),
                        asio::ip::udp::endpoint(asio::ip::make_address_v4(address), port));
    }
    std::uint16_t port() const { return socket_.local_endpoint().port(); }
    asio::ip::udp::socket &socket() { return socket_; }

private:
    asio::io_context io_;
    asio::ip::udp::socket socket_;
};

template <typename F>
double elapsedMs(F &&f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace orva20_test
