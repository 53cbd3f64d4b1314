/*
 * Sends a configured set of UDP datagrams over loopback from a thread of its own, then repeats one
 * more datagram at a fixed interval. start() launches run(), which reports progress through
 * atomics that the test polls. stop() raises a flag that run() checks between passes and then
 * joins the thread.
 */
#include "tests/gui/devices/HostileLegacyPeer.h"

#include <chrono>

#include <asio.hpp>

#include "sdk/orva20/packets/PacketEncoder.h"

namespace {

constexpr auto kTrickleInterval = std::chrono::milliseconds(20);
constexpr int kMaxTrickles = 750;  // 15 s

}  // namespace

HostileLegacyPeer::HostileLegacyPeer(LegacyAttack attack, uint16_t dataPort)
    : attack_(std::move(attack)), dataPort_(dataPort) {}

HostileLegacyPeer::~HostileLegacyPeer() {
    stop();
}

void HostileLegacyPeer::start() {
    thread_ = std::thread([this] { run(); });
}

void HostileLegacyPeer::stop() {
    stopping_ = true;
    // A second call finds nothing to join, so the destructor may follow an explicit stop(), and a
    // peer that never started can be destroyed.
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::vector<uint8_t> HostileLegacyPeer::scanPacket(uint8_t block, size_t points) {
    orva20_sdk::ScanFields fields;
    fields.blockIndex = block;
    fields.ranges.assign(points, 250);
    return orva20_sdk::encodeScanPacket(fields);
}

void HostileLegacyPeer::run() {
    asio::io_context io;
    asio::ip::udp::socket socket(io, asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), 0));
    const asio::ip::udp::endpoint host(asio::ip::address_v4::loopback(), dataPort_);
    asio::error_code ignored;  // a full receive queue on the host's side drops datagrams
    // The flag is checked once per pass, so a pass already begun still sends all its datagrams.
    for (size_t i = 0; i < attack_.burstRepeat && !stopping_; ++i) {
        for (const auto &datagram : attack_.burst) {
            socket.send_to(asio::buffer(datagram), host, 0, ignored);
        }
    }
    burstSent_ = true;
    if (attack_.trickle.empty()) {
        return;
    }
    asio::steady_timer timer(io);
    for (int i = 0; i < kMaxTrickles && !stopping_; ++i) {
        socket.send_to(asio::buffer(attack_.trickle), host, 0, ignored);
        ++trickled_;
        timer.expires_after(kTrickleInterval);
        timer.wait(ignored);
    }
}
