#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

namespace orva20_sim {

// The text control channel: each UDP datagram to 127.0.0.1 is one command line, answered with
// one line back to its sender. Runs on the simulator's thread.
class ControlChannel {
public:
    using Executor = std::function<std::string(const std::string &)>;

    ControlChannel(asio::io_context &io, Executor execute);

    // Binds 127.0.0.1:port (throws asio::system_error when it is taken) and starts listening.
    void open(std::uint16_t port);
    void close();
    // The bound port, 0 when not open.
    std::uint16_t port() const;

private:
    void receive();

    asio::ip::udp::socket socket_;
    Executor execute_;
    std::array<char, 512> buffer_{};
    asio::ip::udp::endpoint sender_;
};

}  // namespace orva20_sim
