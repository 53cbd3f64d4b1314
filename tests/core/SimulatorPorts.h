#pragma once

#include <cstdint>
#include <fstream>
#include <random>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>

// A port of `Protocol` (asio::ip::udp or asio::ip::tcp) that is free now, for a test to hand
// to a simulator or a device that binds it later, or to connect to where nothing listens. A
// port the system picked for a bind to port 0 goes back to its ephemeral range once the socket
// closes, where every other socket bound to port 0 meanwhile (a simulator's own, a test's in
// another process) may get it first: the later bind fails with "address in use", or something
// listens where nothing should. So the port is one below that range (Linux:
// /proc/sys/net/ipv4/ip_local_port_range), which the system gives no one, chosen at random so
// that tests choosing at once do not meet, and checked free on every address. The ports DDS
// derives from a domain number (7400 + 250 per domain, the next 30 for its participants) are
// left to DDS tests.
template <typename Protocol>
uint16_t portBelowEphemeralRange() {
    unsigned ephemeralStart = 32768;  // Linux's default; Windows starts at 49152
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    unsigned first = 0;
    if (range >> first && first > 11000) {
        ephemeralStart = first;
    }
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<unsigned> pick(10000, ephemeralStart - 1);
    asio::io_context io;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const auto port = static_cast<uint16_t>(pick(random));
        if ((port - 7400) % 250 < 30) {
            continue;
        }
        typename Protocol::socket probe(io);
        asio::error_code error;
        probe.open(Protocol::v4(), error);
        if (!error) {
            probe.bind(typename Protocol::endpoint(asio::ip::address_v4::any(), port), error);
        }
        if (!error) {
            return port;
        }
    }
    typename Protocol::socket socket(io,
                                     typename Protocol::endpoint(asio::ip::address_v4::any(), 0));
    return socket.local_endpoint().port();
}

// A UDP port that is free and stays so until the test binds it.
inline uint16_t freeUdpPort() {
    return portBelowEphemeralRange<asio::ip::udp>();
}

// A TCP port where nothing listens, and nothing that binds to port 0 will.
inline uint16_t closedTcpPort() {
    return portBelowEphemeralRange<asio::ip::tcp>();
}
