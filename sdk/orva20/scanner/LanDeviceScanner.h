#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_set>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>

#include "sdk/orva20/packets/GenericRequestPacket.h"
#include "sdk/orva20/packets/GenericResponsePacket.h"
#include "sdk/orva20/scanner/DeviceScanner.h"
#include "sdk/orva20/transport/Constants.h"

namespace orva20_sdk {

// Finds LAN devices: sends the discovery request to the broadcast address and collects every
// valid reply during a 1000 ms window. Each reply gives a LanLocation made of its sender's
// address and the data channel port in its parameter. A device that answers more than once
// is listed once (its first reply counts), and one scan lists at most kMaxDevicesPerScan
// devices; when more answer, a message on standard error says so.
class LanDeviceScanner : public DeviceScanner {
public:
    static constexpr const char *kDiscoveryAddress = "255.255.255.255";
    static constexpr std::chrono::milliseconds kWindow{1000};
    // At most this many devices per scan: one host flooding the LAN with replies must not
    // become thousands of rows.
    static constexpr std::size_t kMaxDevicesPerScan = 256;

    // Opens the socket and enables broadcasting; throws asio::system_error when either fails.
    // The destination and the window are only changed by tests.
    explicit LanDeviceScanner(const std::string &destinationAddress = kDiscoveryAddress,
                              std::uint16_t destinationPort = kDeviceCommandPort,
                              std::chrono::milliseconds window = kWindow);
    ~LanDeviceScanner() override;

    // Blocks for the whole window; locations in arrival order.
    std::vector<std::unique_ptr<Location>> scan() override;

private:
    void startReceive();
    // Keeps the first reply of each address (host byte order here), up to the cap.
    void addFound(std::uint32_t address, std::uint16_t port);

    GenericRequestPacket request_;
    GenericResponsePacket response_;
    asio::ip::udp::endpoint destination_;
    std::chrono::milliseconds window_;
    asio::io_context io_;
    asio::ip::udp::socket socket_;
    asio::steady_timer timer_;
    asio::ip::udp::endpoint sender_;
    std::uint8_t spill_[1] = {};
    std::vector<std::unique_ptr<Location>> found_;
    std::unordered_set<std::uint32_t> foundAddresses_;  // network byte order
    bool capped_ = false;                               // a device was left out this scan
};

}  // namespace orva20_sdk
