#include "tools/orva20_sim/Simulator.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <asio/buffer.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/post.hpp>

#include "sdk/orva20/packets/ByteOrder.h"
#include "sdk/orva20/packets/Checksum.h"
#include "sdk/orva20/packets/PacketEncoder.h"
#include "tools/sim_host/HostAddress.h"

namespace orva20_sim {

using asio::ip::udp;
using orva20_sdk::Command;

namespace {

constexpr std::size_t kSerialSize = 20;
constexpr std::size_t kOversize = 200;
constexpr std::uint16_t kRefused = 1;

std::vector<std::uint8_t> u32Payload(std::uint32_t numeric) {
    std::vector<std::uint8_t> payload(4);
    orva20_sdk::storeU32Le(payload.data(), numeric);
    return payload;
}

}  // namespace

Simulator::Simulator(SimulatorConfig config)
    : config_(std::move(config)),
      commandSocket_(io_),
      controlChannel_(io_, [this](const std::string &line) { return control(line); }),
      state_(config_),
      controlCommands_(state_),
      scanStreamer_(io_, state_, config_) {
    config_.pointsPerPacket = std::clamp(config_.pointsPerPacket, 1u, 64u);
    if (!(config_.scanRate > 0.0)) {
        config_.scanRate = 10.0;
    }
}

Simulator::~Simulator() {
    stop();
}

void Simulator::start() {
    const auto bind = asio::ip::make_address_v4(config_.bindAddress);
    commandSocket_.open(udp::v4());
    commandSocket_.bind(udp::endpoint(bind, config_.commandPort));
    scanStreamer_.open(bind);
    if (config_.controlPort != 0) {
        controlChannel_.open(config_.controlPort);
    }
    scanStreamer_.start();
    receiveCommand();
    thread_ = std::thread([this] { io_.run(); });
}

void Simulator::stop() {
    if (!thread_.joinable()) {
        return;
    }
    io_.stop();
    thread_.join();
    asio::error_code ignored;
    commandSocket_.close(ignored);
    scanStreamer_.close();
    controlChannel_.close();
}

std::uint16_t Simulator::commandPort() const {
    asio::error_code ec;
    const auto local = commandSocket_.local_endpoint(ec);
    return ec ? 0 : local.port();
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

bool Simulator::waitForScanPackets(std::uint64_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(state_.mutex);
    return state_.changed.wait_for(lock, timeout, [&] { return state_.scanPacketsSent >= count; });
}

// A device bound to one address answers from the new one after an applied address change
// (bound to 0.0.0.0 it answers at every address of the host anyway). Simulator thread, between
// two receives.
void Simulator::moveCommandSocket(const asio::ip::address_v4 &address) {
    if (config_.bindAddress == "0.0.0.0") {
        return;
    }
    const std::uint16_t port = commandSocket_.local_endpoint().port();
    asio::error_code ignored;
    commandSocket_.close(ignored);
    commandSocket_.open(udp::v4());
    commandSocket_.bind(udp::endpoint(address, port));
    config_.bindAddress = address.to_string();
}

void Simulator::receiveCommand() {
    commandSocket_.async_receive_from(asio::buffer(commandBuffer_), commandSender_,
                                      [this](const asio::error_code &ec, std::size_t bytes) {
                                          if (ec == asio::error::operation_aborted) {
                                              return;
                                          }
                                          if (!ec) {
                                              handleDatagram(bytes, commandSender_);
                                          }
                                          receiveCommand();
                                      });
}

std::uint32_t Simulator::localAddressTowards(const udp::endpoint &peer) {
    udp::socket probe(io_);
    asio::error_code ec;
    probe.open(udp::v4(), ec);
    probe.connect(peer, ec);
    const auto local = probe.local_endpoint(ec);
    return ec ? 0 : local.address().to_v4().to_uint();
}

void Simulator::handleDatagram(std::size_t bytes, const udp::endpoint &sender) {
    using namespace orva20_sdk;
    if (bytes < kPacketHeaderSize || !sender.address().is_v4()) {
        return;
    }
    const RequestRecord record = readRequest(commandBuffer_.data(), bytes, sender);

    const std::uint32_t senderAddress = sender.address().to_v4().to_uint();
    std::uint32_t routeAddress = 0;
    bool needAddress = false;
    {
        std::lock_guard<std::mutex> lock(state_.mutex);
        needAddress = !state_.addressKnown;
    }
    if (needAddress) {
        routeAddress = localAddressTowards(sender);
    }

    std::unique_lock<std::mutex> lock(state_.mutex);
    state_.requests.push_back(record);
    state_.changed.notify_all();
    if (!record.valid || std::chrono::steady_clock::now() < state_.silentUntil) {
        return;
    }
    if (!state_.addressKnown && routeAddress != 0) {
        state_.settings.active.address = routeAddress;
        state_.settings.stored.address = routeAddress;
        state_.addressKnown = true;
    }
    if (state_.settings.active.peer == 0) {
        state_.settings.currentPeer = senderAddress;
    }
    const SimulatorFaults faults = state_.faults;
    const bool discover = record.command == Command::Discover;

    if (discover ? faults.silentDiscovery : faults.silent) {
        return;
    }
    if (!discover && faults.ignoreFirstSend) {
        const std::uint32_t key =
            (static_cast<std::uint32_t>(record.command) << 16) | record.sequence;
        if (std::find(seenRequests_.begin(), seenRequests_.end(), key) == seenRequests_.end()) {
            seenRequests_.push_back(key);
            if (seenRequests_.size() > 256) {
                seenRequests_.pop_front();
            }
            return;
        }
    }

    ResponseFields response;
    response.sequence = record.sequence;
    bool rebootNow = false;
    // A status fault answers as usual but refuses every change.
    const bool refuse = !discover && faults.status != 0;
    if (refuse) {
        response.status = faults.status;
    }
    {
        SimulatorSettings::Network &stored = state_.settings.stored;
        switch (record.command) {
            case Command::Discover:
                response.parameter = state_.settings.active.dataPort;
                break;
            case Command::GetNetworkAddress:
                response.payload = u32Payload(stored.address);
                break;
            case Command::GetSubnetMask:
                response.payload = u32Payload(stored.mask);
                break;
            case Command::GetPeerAddress:
                response.payload =
                    u32Payload(stored.peer != 0 ? stored.peer : state_.settings.currentPeer);
                break;
            case Command::SetNetworkAddress:
            case Command::SetSubnetMask:
            case Command::SetPeerAddress: {
                if (refuse) {
                    break;
                }
                if (record.length < 16) {
                    response.status = kRefused;
                    break;
                }
                std::uint32_t &target = record.command == Command::SetNetworkAddress
                                            ? stored.address
                                        : record.command == Command::SetSubnetMask ? stored.mask
                                                                                   : stored.peer;
                target = record.payloadU32;
                break;
            }
            case Command::GetDataChannelPort:
                response.parameter = stored.dataPort;
                break;
            case Command::SetDataChannelPort:
                if (refuse) {
                    break;
                }
                if (record.parameter == 0) {
                    response.status = kRefused;
                } else {
                    stored.dataPort = record.parameter;
                }
                break;
            case Command::GetSerialNumber: {
                response.payload.assign(kSerialSize, 0);
                const std::size_t n = std::min(kSerialSize, config_.serialNumber.size());
                std::copy_n(config_.serialNumber.begin(), n, response.payload.begin());
                break;
            }
            case Command::Reboot:
                // The host sends the same reboot request up to four times (twice without waiting,
                // then as an exchange); act once.
                if (refuse) {
                    break;
                }
                rebootNow = lastRebootSequence_ != static_cast<long>(record.sequence);
                lastRebootSequence_ = record.sequence;
                break;
            case Command::GetCalibrationOffset:
                response.parameter = state_.settings.calibrationOffset;
                break;
            case Command::SetCalibrationOffset:
                if (!refuse) {
                    state_.settings.calibrationOffset = record.parameter;
                }
                break;
            case Command::PersistCalibrationOffset:
                if (!refuse) {
                    state_.settings.persistedOffset = state_.settings.calibrationOffset;
                }
                break;
            default:
                response.status = refuse ? faults.status : kRefused;
                break;
        }
    }
    if (faults.wrongSequence) {
        response.sequence = static_cast<std::uint16_t>(response.sequence + 1);
    }
    std::vector<std::uint8_t> bytesOut = encodeResponse(response);
    if (faults.badChecksum) {
        storeU16Le(&bytesOut[kChecksumOffset],
                   static_cast<std::uint16_t>(loadU16Le(&bytesOut[kChecksumOffset]) + 1));
    }
    if (faults.oversizeResponses) {
        bytesOut.resize(kOversize, 0);
    }
    std::uint32_t addressBefore = state_.settings.active.address;
    if (rebootNow) {
        state_.settings.active = state_.settings.stored;
        if (state_.settings.active.peer != 0) {
            state_.settings.currentPeer = state_.settings.active.peer;
        }
        state_.settings.calibrationOffset = state_.settings.persistedOffset;
        ++state_.settings.reboots;
        if (config_.rebootDelayMs != 0) {
            state_.silentUntil =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(config_.rebootDelayMs);
        }
    }
    const std::uint32_t addressAfter = state_.settings.active.address;
    const std::uint32_t maskAfter = state_.settings.active.mask;
    lock.unlock();
    answer(std::move(bytesOut), sender, faults.responseDelayMs);
    if (rebootNow && config_.applyAddress && addressAfter != addressBefore) {
        std::string error;
        const std::string after = asio::ip::address_v4(addressAfter).to_string();
        if (sim_host::addHostAddress(asio::ip::address_v4(addressBefore).to_string(), after,
                                     asio::ip::address_v4(maskAfter).to_string(), error)) {
            moveCommandSocket(asio::ip::address_v4(addressAfter));
            std::printf("quillon-orva20-sim: address changed to %s\n", after.c_str());
        } else {
            std::printf("quillon-orva20-sim: address change to %s not applied: %s\n", after.c_str(),
                        error.c_str());
        }
        std::fflush(stdout);
    }
}

void Simulator::answer(std::vector<std::uint8_t> bytes, const udp::endpoint &to,
                       std::uint32_t delayMs) {
    if (delayMs == 0) {
        asio::error_code ignored;
        commandSocket_.send_to(asio::buffer(bytes), to, 0, ignored);
        return;
    }
    auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(delayMs));
    auto payload = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
    timer->async_wait([this, timer, payload, to](const asio::error_code &ec) {
        if (!ec) {
            asio::error_code ignored;
            commandSocket_.send_to(asio::buffer(*payload), to, 0, ignored);
        }
    });
}

std::string Simulator::control(const std::string &line) {
    return controlCommands_.run(line);
}

}  // namespace orva20_sim
