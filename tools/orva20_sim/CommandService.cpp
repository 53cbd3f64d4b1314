#include "tools/orva20_sim/CommandService.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <asio/buffer.hpp>
#include <asio/steady_timer.hpp>

#include "sdk/orva20/packets/Checksum.h"
#include "tools/orva20_sim/Faults.h"
#include "tools/sim_host/HostAddress.h"

namespace orva20_sim {

using asio::ip::udp;
using orva20_sdk::Command;

CommandService::CommandService(asio::io_context &io, DeviceState &state, SimulatorConfig &config)
    : io_(io), state_(state), config_(config), socket_(io), commands_(config.serialNumber) {}

void CommandService::open(const asio::ip::address_v4 &bindAddress, std::uint16_t port) {
    socket_.open(udp::v4());
    socket_.bind(udp::endpoint(bindAddress, port));
}

void CommandService::start() {
    receive();
}

void CommandService::close() {
    asio::error_code ignored;
    socket_.close(ignored);
}

std::uint16_t CommandService::port() const {
    asio::error_code ec;
    const auto local = socket_.local_endpoint(ec);
    return ec ? 0 : local.port();
}

void CommandService::receive() {
    socket_.async_receive_from(asio::buffer(buffer_), sender_,
                               [this](const asio::error_code &ec, std::size_t bytes) {
                                   if (ec == asio::error::operation_aborted) {
                                       return;
                                   }
                                   if (!ec) {
                                       handleDatagram(bytes, sender_);
                                   }
                                   receive();
                               });
}

void CommandService::handleDatagram(std::size_t bytes, const udp::endpoint &sender) {
    if (bytes < orva20_sdk::kPacketHeaderSize || !sender.address().is_v4()) {
        return;
    }
    RequestRecord request = readRequest(buffer_.data(), bytes, sender);
    const std::uint32_t routeAddress = routeAddressIfUnknown(sender);

    std::unique_lock<std::mutex> lock(state_.mutex);
    state_.record(request);
    if (!request.valid || state_.silentAt(std::chrono::steady_clock::now())) {
        return;
    }
    state_.learnFrom(sender.address().to_v4().to_uint(), routeAddress);
    const SimulatorFaults faults = state_.faults;
    if (!admits(request, faults)) {
        return;
    }
    const std::uint32_t addressBefore = state_.settings.active.address;
    const DeviceCommands::Outcome outcome =
        commands_.execute(request, state_.settings, faults.status);
    std::vector<std::uint8_t> answer = encodeAnswer(outcome.response, faults);
    if (outcome.reboot) {
        state_.reboot(config_.rebootDelayMs);
    }
    const SimulatorSettings::Network active = state_.settings.active;
    lock.unlock();

    // The answer to a reboot leaves before the device moves to a new address.
    send(std::move(answer), sender, faults.responseDelayMs);
    if (outcome.reboot && config_.applyAddress && active.address != addressBefore) {
        takeAddress(addressBefore, active.address, active.mask);
    }
}

bool CommandService::admits(const RequestRecord &request, const SimulatorFaults &faults) {
    const bool discover = request.command == Command::Discover;
    if (discover ? faults.silentDiscovery : faults.silent) {
        return false;
    }
    // Only commands lose their first send; discovery is answered at once.
    return discover || !faults.ignoreFirstSend ||
           !firstSends_.isFirstSend(request.command, request.sequence);
}

void CommandService::send(std::vector<std::uint8_t> bytes, const udp::endpoint &to,
                          std::uint32_t delayMs) {
    if (delayMs == 0) {
        asio::error_code ignored;
        socket_.send_to(asio::buffer(bytes), to, 0, ignored);
        return;
    }
    // Late answers wait on a timer of their own, so that requests keep being received meanwhile.
    auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(delayMs));
    auto payload = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
    timer->async_wait([this, timer, payload, to](const asio::error_code &ec) {
        if (!ec) {
            asio::error_code ignored;
            socket_.send_to(asio::buffer(*payload), to, 0, ignored);
        }
    });
}

// Looked up outside the state's lock: routing asks the kernel.
std::uint32_t CommandService::routeAddressIfUnknown(const udp::endpoint &sender) {
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(state_.mutex);
        known = state_.addressKnown;
    }
    return known ? 0 : localAddressTowards(sender);
}

// The address the kernel would send from towards `peer`: a connected UDP socket sends nothing.
std::uint32_t CommandService::localAddressTowards(const udp::endpoint &peer) {
    udp::socket probe(io_);
    asio::error_code ec;
    probe.open(udp::v4(), ec);
    probe.connect(peer, ec);
    const auto local = probe.local_endpoint(ec);
    return ec ? 0 : local.address().to_v4().to_uint();
}

// After a reboot that changed the address (--apply-address): the host gets the new address, so
// that clients reach the device there as they would a real one. Told on standard output for
// whoever runs the simulator.
void CommandService::takeAddress(std::uint32_t before, std::uint32_t after, std::uint32_t mask) {
    std::string error;
    const std::string text = asio::ip::address_v4(after).to_string();
    if (sim_host::addHostAddress(asio::ip::address_v4(before).to_string(), text,
                                 asio::ip::address_v4(mask).to_string(), error)) {
        moveSocket(asio::ip::address_v4(after));
        std::printf("quillon-orva20-sim: address changed to %s\n", text.c_str());
    } else {
        std::printf("quillon-orva20-sim: address change to %s not applied: %s\n", text.c_str(),
                    error.c_str());
    }
    std::fflush(stdout);
}

// A device bound to one address answers from the new one after an applied address change
// (bound to 0.0.0.0 it answers at every address of the host anyway). Between two receives.
void CommandService::moveSocket(const asio::ip::address_v4 &address) {
    if (config_.bindAddress == "0.0.0.0") {
        return;
    }
    const std::uint16_t port = socket_.local_endpoint().port();
    asio::error_code ignored;
    socket_.close(ignored);
    socket_.open(udp::v4());
    socket_.bind(udp::endpoint(address, port));
    config_.bindAddress = address.to_string();
}

}  // namespace orva20_sim
