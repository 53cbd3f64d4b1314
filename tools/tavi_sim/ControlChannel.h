#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <asio.hpp>

namespace tavi_sim {

// A line-based control port on loopback: each line is a command, each answer one line.
// Runs on the simulator's I/O thread.
class ControlChannel {
public:
    using Executor = std::function<std::string(const std::string &)>;

    // Binds 127.0.0.1:port (0 = ephemeral); throws std::system_error when it cannot.
    ControlChannel(asio::io_context &io, uint16_t port, Executor execute);
    uint16_t port() const { return port_; }
    void close();

private:
    void accept();

    asio::ip::tcp::acceptor acceptor_;
    Executor execute_;
    uint16_t port_ = 0;
};

}  // namespace tavi_sim
