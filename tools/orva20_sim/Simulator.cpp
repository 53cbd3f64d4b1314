/*
 * Ties the command service, scan stream and control channel to one io_context, run by a single
 * thread, and gives outside callers access to the state they share. start() opens the sockets and
 * starts the packet timer before that thread exists; stop() ends the thread before closing them.
 * Faults, settings and requests are copied in or out under the state's mutex, so callers get no
 * reference into it.
 */
#include "tools/orva20_sim/Simulator.h"

#include <algorithm>

#include <asio/ip/address_v4.hpp>

namespace orva20_sim {

namespace {

// Settings out of range fall back to what a device can do.
SimulatorConfig usable(SimulatorConfig config) {
    config.pointsPerPacket = std::clamp(config.pointsPerPacket, 1u, 64u);
    // Negated so that NaN is replaced as well as zero and negatives; the packet interval divides
    // by this rate.
    if (!(config.scanRate > 0.0)) {
        config.scanRate = 10.0;
    }
    return config;
}

}  // namespace

Simulator::Simulator(SimulatorConfig config)
    : config_(usable(std::move(config))),
      state_(config_),
      commandService_(io_, state_, config_),
      scanStreamer_(io_, state_, config_),
      controlChannel_(io_, [this](const std::string &line) { return control(line); }),
      controlCommands_(state_) {}

Simulator::~Simulator() {
    stop();
}

void Simulator::start() {
    const auto bind = asio::ip::make_address_v4(config_.bindAddress);
    commandService_.open(bind, config_.commandPort);
    scanStreamer_.open(bind);
    if (config_.controlPort != 0) {
        controlChannel_.open(config_.controlPort);
    }
    // A recording that cannot be served throws here, before the thread exists, so the caller of
    // start() gets the exception.
    scanStreamer_.start();
    commandService_.start();
    thread_ = std::thread([this] { io_.run(); });
}

void Simulator::stop() {
    // Not started, or stopped already: this lets the destructor call stop() again.
    if (!thread_.joinable()) {
        return;
    }
    io_.stop();
    // Once joined, the thread runs no handler that could be using the sockets closed below.
    thread_.join();
    commandService_.close();
    scanStreamer_.close();
    controlChannel_.close();
}

std::uint16_t Simulator::commandPort() const {
    return commandService_.port();
}

std::uint16_t Simulator::controlPort() const {
    return controlChannel_.port();
}

void Simulator::setFaults(const SimulatorFaults &faults) {
    std::lock_guard<std::mutex> lock(state_.mutex);
    state_.faults = faults;
}

SimulatorFaults Simulator::faults() const {
    std::lock_guard<std::mutex> lock(state_.mutex);
    return state_.faults;
}

void Simulator::setStreaming(bool on) {
    std::lock_guard<std::mutex> lock(state_.mutex);
    state_.streaming = on;
}

SimulatorSettings Simulator::settings() const {
    std::lock_guard<std::mutex> lock(state_.mutex);
    return state_.settings;
}

std::vector<RequestRecord> Simulator::requests() const {
    std::lock_guard<std::mutex> lock(state_.mutex);
    return state_.requests;
}

void Simulator::clearRequests() {
    std::lock_guard<std::mutex> lock(state_.mutex);
    state_.requests.clear();
}

bool Simulator::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(state_.mutex);
    return state_.changed.wait_for(lock, timeout, [&] { return state_.requests.size() >= count; });
}

std::uint64_t Simulator::scanPacketsSent() const {
    std::lock_guard<std::mutex> lock(state_.mutex);
    return state_.scanPacketsSent;
}

// The count is a running total, not packets from now on: to wait for 5 more, pass
// scanPacketsSent() + 5.
bool Simulator::waitForScanPackets(std::uint64_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(state_.mutex);
    return state_.changed.wait_for(lock, timeout, [&] { return state_.scanPacketsSent >= count; });
}

std::string Simulator::control(const std::string &line) {
    return controlCommands_.run(line);
}

}  // namespace orva20_sim
