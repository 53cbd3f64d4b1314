/*
 * Discovers LAN devices by broadcasting one prepared request and gathering replies until a timer
 * ends the window. scan() drives the private io_context itself, so the handlers run inside that
 * call and the members they share need no lock. Replies pass from startReceive() through
 * addReply() into per-scan containers; updateListed() then merges them into the list that lasts
 * between scans, from which the result is built. An object can serve only one scan() at a time.
 */
#include "sdk/orva20/scanner/LanDeviceScanner.h"

#include <array>
#include <cstdio>

#include <asio/buffer.hpp>
#include <asio/ip/address_v4.hpp>

#include "sdk/orva20/packets/ByteOrder.h"
#include "sdk/orva20/transport/DataChannelActivity.h"
#include "sdk/orva20/transport/LanLocation.h"

namespace orva20_sdk {

using asio::ip::udp;

namespace {

// Room for the replies of a few thousand devices arriving at once (the system may grant
// less); the default buffer overflows at a few hundred and the rest are lost.
constexpr int kReceiveBufferBytes = 1 << 20;

}  // namespace

LanDeviceScanner::LanDeviceScanner(const std::string &destinationAddress,
                                   std::uint16_t destinationPort, std::chrono::milliseconds window,
                                   std::size_t maxDevices, int silentScansTolerated)
    : request_(Command::Discover),
      destination_(asio::ip::make_address_v4(destinationAddress), destinationPort),
      window_(window),
      maxDevices_(maxDevices),
      silentScansTolerated_(silentScansTolerated),
      socket_(io_),
      timer_(io_) {
    request_.setParameter(1);
    // The checksum covers the parameter, so it is computed after it. The finished request is
    // reused unchanged by each scan.
    request_.finalize();
    socket_.open(udp::v4());
    socket_.set_option(asio::socket_base::broadcast(true));
    asio::error_code ignored;  // a smaller buffer still works, for fewer devices
    socket_.set_option(asio::socket_base::receive_buffer_size(kReceiveBufferBytes), ignored);
}

LanDeviceScanner::~LanDeviceScanner() = default;

void LanDeviceScanner::startReceive() {
    // The spare byte exposes oversized datagrams: one of 129 bytes or more reports 129 received,
    // which isValid() rejects, instead of passing as a truncated 128.
    const std::array<asio::mutable_buffer, 2> buffers = {
        asio::buffer(response_.data(), GenericResponsePacket::capacity()), asio::buffer(spill_)};
    socket_.async_receive_from(
        buffers, sender_, [this](const asio::error_code &ec, std::size_t bytes) {
            if (ec || windowOver_) {
                return;  // a flood of replies cannot keep the scan beyond its window
            }
            response_.setReceivedSize(bytes);
            if (response_.isValid() && sender_.address().is_v4()) {
                addReply(sender_.address().to_v4().to_uint(), response_.parameter());
            }
            startReceive();
        });
}

// Later replies from the same address are dropped, even when they name another port.
void LanDeviceScanner::addReply(std::uint32_t address, std::uint16_t port) {
    const std::uint32_t networkAddress = numericToNetwork32(address);
    if (!repliedAddresses_.insert(networkAddress).second) {
        return;
    }
    if (listed_.count(networkAddress) == 0) {
        // Only unlisted devices count against the cap. With 4095 listed and a cap of 4096, one new
        // device gets in and the next is refused.
        if (listed_.size() + newThisScan_ >= maxDevices_) {
            // Keeps this set equal to the addresses in replies_.
            repliedAddresses_.erase(networkAddress);
            capped_ = true;
            return;
        }
        ++newThisScan_;
    }
    replies_.emplace_back(networkAddress, numericToNetwork16(port));
}

void LanDeviceScanner::updateListed() {
    // Counts a miss for each device first; the next loop sets those that replied back to 0 and
    // refreshes their port.
    for (auto &entry : listed_) {
        ++entry.second.silentScans;
    }
    for (const auto &[address, port] : replies_) {
        auto [where, added] = listed_.try_emplace(address);
        where->second = Listed{port, 0};
        if (added) {
            listedOrder_.push_back(address);
        }
    }
    // Silent for longer than tolerated: gone, unless its stream still arrives here.
    const auto streamSince =
        DataChannelActivity::Clock::now() - window_ * (silentScansTolerated_ + 1);
    std::vector<std::uint32_t> order;
    order.reserve(listedOrder_.size());
    for (std::uint32_t address : listedOrder_) {
        const Listed &listed = listed_.at(address);
        // With a tolerance of 2, a device stays through misses 1 and 2 and goes at the third,
        // unless its stream delivered within the last 3 windows.
        if (listed.silentScans > silentScansTolerated_ &&
            !DataChannelActivity::instance().deliveredSince(address, streamSince)) {
            listed_.erase(address);
        } else {
            order.push_back(address);
        }
    }
    listedOrder_ = std::move(order);
}

std::vector<std::unique_ptr<Location>> LanDeviceScanner::scan() {
    replies_.clear();
    repliedAddresses_.clear();
    newThisScan_ = 0;
    capped_ = false;
    windowOver_ = false;
    timer_.expires_after(window_);
    // Runs whether or not the send succeeds, so a failed broadcast still takes the full window and
    // returns just the remembered devices.
    timer_.async_wait([this](const asio::error_code &ec) { windowOver_ = !ec; });
    socket_.async_send_to(asio::buffer(request_.data(), request_.wireSize()), destination_,
                          [this](const asio::error_code &ec, std::size_t) {
                              if (!ec) {
                                  startReceive();
                              }
                          });
    // The previous scan ran the context out of work, which leaves it stopped; without a restart
    // run_one() would return 0 at once.
    io_.restart();
    while (io_.run_one() > 0) {
        // Cancelling makes the pending receive finish with an error, so no work remains and the
        // loop ends. Repeating it after each handler also catches a receive started by a send that
        // completed late.
        if (windowOver_) {
            asio::error_code ignored;
            socket_.cancel(ignored);
        }
    }
    // Speaks only when the cap is first hit; a scan below the cap rearms the message.
    if (capped_ && !wasCapped_) {
        std::fprintf(stderr,
                     "ORVA-20 discovery: more than %zu devices answer; the others are left out "
                     "of the list\n",
                     maxDevices_);
    }
    wasCapped_ = capped_;
    updateListed();

    std::vector<std::unique_ptr<Location>> result;
    result.reserve(listedOrder_.size());
    for (const auto &[address, port] : replies_) {
        result.push_back(std::make_unique<LanLocation>(address, port));
    }
    for (std::uint32_t address : listedOrder_) {
        const Listed &listed = listed_.at(address);
        // Devices that replied have a count of 0 and are already in the result.
        if (listed.silentScans > 0) {
            result.push_back(std::make_unique<LanLocation>(address, listed.port));
        }
    }
    return result;
}

}  // namespace orva20_sdk
