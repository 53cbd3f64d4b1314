/*
 * Builds the state that the simulator's thread and its callers share, then changes it as requests
 * arrive, scan packets go out and the device restarts. Settings are kept as two copies: the device
 * runs on the active one, and a restart overwrites it with the stored one. The scan destination is
 * kept apart from both, so it can follow the last sender when no peer is set.
 */
#include "tools/orva20_sim/DeviceState.h"

#include <asio/ip/address_v4.hpp>

namespace orva20_sim {

namespace {

std::uint32_t parseAddress(const std::string &text) {
    return asio::ip::make_address_v4(text).to_uint();
}

}  // namespace

DeviceState::DeviceState(const SimulatorConfig &config)
    : faults(config.faults), streaming(config.streaming) {
    const std::uint32_t bind = parseAddress(config.bindAddress);
    if (!config.deviceAddress.empty()) {
        settings.active.address = parseAddress(config.deviceAddress);
        addressKnown = true;
    } else if (bind != 0) {
        settings.active.address = bind;
        addressKnown = true;
    }
    settings.active.mask = parseAddress(config.subnetMask);
    settings.active.peer = config.peerAddress.empty() ? 0 : parseAddress(config.peerAddress);
    settings.active.dataPort = config.dataPort;
    settings.stored = settings.active;
    settings.currentPeer = settings.active.peer != 0 ? settings.active.peer
                                                     : asio::ip::address_v4::loopback().to_uint();
    settings.calibrationOffset = config.calibrationOffset;
    settings.persistedOffset = config.calibrationOffset;
}

void DeviceState::record(RequestRecord request) {
    requests.push_back(std::move(request));
    changed.notify_all();
}

void DeviceState::countScanPacket() {
    ++scanPacketsSent;
    changed.notify_all();
}

void DeviceState::learnFrom(std::uint32_t senderAddress, std::uint32_t routeAddress) {
    if (!addressKnown && routeAddress != 0) {
        // Both copies take the address, or the next reboot() would undo it.
        settings.active.address = routeAddress;
        settings.stored.address = routeAddress;
        addressKnown = true;
    }
    if (settings.active.peer == 0) {
        settings.currentPeer = senderAddress;
    }
}

void DeviceState::reboot(std::uint32_t delayMs) {
    settings.active = settings.stored;
    // With no stored peer, the current scan destination stays as it is.
    if (settings.active.peer != 0) {
        settings.currentPeer = settings.active.peer;
    }
    settings.calibrationOffset = settings.persistedOffset;
    ++settings.reboots;
    if (delayMs != 0) {
        silentUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    }
}

}  // namespace orva20_sim
