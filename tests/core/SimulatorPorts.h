#pragma once

#include <cstdint>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

// A UDP port on loopback that is free right now (the system picks it, the socket closes).
inline uint16_t freeUdpPort() {
    asio::io_context io;
    asio::ip::udp::socket socket(io, asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0));
    return socket.local_endpoint().port();
}
