/*
 * Receives one datagram at a time on a loopback UDP socket, hands its text to the executor and
 * sends the result back. open() starts the loop and the completion handler starts the next
 * receive. close() ends it, because the pending receive then completes as aborted.
 */
#include "tools/orva20_sim/ControlChannel.h"

#include <asio/buffer.hpp>
#include <asio/ip/address_v4.hpp>

namespace orva20_sim {

using asio::ip::udp;

ControlChannel::ControlChannel(asio::io_context &io, Executor execute)
    : socket_(io), execute_(std::move(execute)) {}

void ControlChannel::open(std::uint16_t port) {
    socket_.open(udp::v4());
    socket_.bind(udp::endpoint(asio::ip::address_v4::loopback(), port));
    receive();
}

void ControlChannel::close() {
    asio::error_code ignored;
    socket_.close(ignored);
}

std::uint16_t ControlChannel::port() const {
    asio::error_code ec;
    const auto local = socket_.local_endpoint(ec);
    return ec ? 0 : local.port();
}

void ControlChannel::receive() {
    // The operation outlives this call, so it writes into members. Only one receive is pending at
    // a time, so the handler can use buffer_ and sender_ until it calls receive() again.
    socket_.async_receive_from(
        asio::buffer(buffer_), sender_, [this](const asio::error_code &ec, std::size_t bytes) {
            if (ec == asio::error::operation_aborted) {
                return;
            }
            if (!ec) {
                // Lines typed into netcat and the like end in a newline; the command does not.
                std::string line(buffer_.data(), bytes);
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
                    line.pop_back();
                }
                const std::string reply = execute_(line) + "\n";
                asio::error_code ignored;
                socket_.send_to(asio::buffer(reply), sender_, 0, ignored);
            }
            receive();
        });
}

}  // namespace orva20_sim
