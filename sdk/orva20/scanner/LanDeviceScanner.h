#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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
// is listed once (its first reply counts).
//
// On a crowded network a reply gets lost now and then, so a device that has answered stays
// listed through kSilentScansTolerated scans without a reply, and for as long as its data
// stream keeps arriving at this process (DataChannelActivity); it is left out once it has been
// silent for longer. At most kMaxDevices devices are listed at once: devices already listed
// always keep their place, and when new ones are left out a message on standard error says so.
class LanDeviceScanner : public DeviceScanner {
public:
    static constexpr const char *kDiscoveryAddress = "255.255.255.255";
    static constexpr std::chrono::milliseconds kWindow{1000};
    // A plant's network (a /20 holds 4094 hosts). Only a flood of forged addresses reaches it.
    static constexpr std::size_t kMaxDevices = 4096;
    // A device is left out after this many scans without a reply plus one (about 3 s).
    static constexpr int kSilentScansTolerated = 2;

    // Opens the socket and enables broadcasting; throws asio::system_error when either fails.
    // The destination, the window, the cap and the tolerance are only changed by tests.
    explicit LanDeviceScanner(const std::string &destinationAddress = kDiscoveryAddress,
                              std::uint16_t destinationPort = kDeviceCommandPort,
                              std::chrono::milliseconds window = kWindow,
                              std::size_t maxDevices = kMaxDevices,
                              int silentScansTolerated = kSilentScansTolerated);
    ~LanDeviceScanner() override;

    // Blocks for the whole window; the devices that answered in arrival order, then those
    // still listed without having answered this time.
    std::vector<std::unique_ptr<Location>> scan() override;

private:
    struct Listed {
        std::uint16_t port = 0;  // network byte order
        int silentScans = 0;
    };

    void startReceive();
    // Keeps the first reply of each address (host byte order here), up to the cap.
    void addReply(std::uint32_t address, std::uint16_t port);
    // Merges this scan's replies into the listed devices and drops those silent for too long.
    void updateListed();

    GenericRequestPacket request_;
    GenericResponsePacket response_;
    asio::ip::udp::endpoint destination_;
    std::chrono::milliseconds window_;
    std::size_t maxDevices_;
    int silentScansTolerated_;
    asio::io_context io_;
    asio::ip::udp::socket socket_;
    asio::steady_timer timer_;
    asio::ip::udp::endpoint sender_;
    std::uint8_t spill_[1] = {};
    bool windowOver_ = false;  // the scan's window has passed: no further receive

    // This scan's replies in arrival order: address and port, network byte order.
    std::vector<std::pair<std::uint32_t, std::uint16_t>> replies_;
    std::unordered_set<std::uint32_t> repliedAddresses_;
    std::size_t newThisScan_ = 0;
    bool capped_ = false;     // a new device was left out this scan
    bool wasCapped_ = false;  // ... and the scan before, so the message is said once
    // Listed devices by address (network byte order), and their order of first listing.
    std::unordered_map<std::uint32_t, Listed> listed_;
    std::vector<std::uint32_t> listedOrder_;
};

}  // namespace orva20_sdk
