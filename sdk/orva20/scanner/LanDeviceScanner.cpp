#include "sdk/orva20/scanner/LanDeviceScanner.h"

#include <array>
#include <cstdio>

#include <asio/buffer.hpp>
#include <asio/ip/address_v4.hpp>

#include "sdk/orva20/packets/ByteOrder.h"
#include "sdk/orva20/transport/LanLocation.h"

namespace orva20_sdk {

using asio::ip::udp;

LanDeviceScanner::LanDeviceScanner(const std::string &destinationAddress,
                                   std::uint16_t destinationPort, std::chrono::milliseconds window)
    : request_(Command::Discover),
      destination_(asio::ip::make_address_v4(destinationAddress), destinationPort),
      window_(window),
      socket_(io_),
      timer_(io_) {
    request_.setParameter(1);
    request_.finalize();
    socket_.open(udp::v4());
    socket_.set_option(asio::socket_base::broadcast(true));
}

LanDeviceScanner::~LanDeviceScanner() = default;

void LanDeviceScanner::startReceive() {
    const std::array<asio::mutable_buffer, 2> buffers = {
        asio::buffer(response_.data(), GenericResponsePacket::capacity()), asio::buffer(spill_)};
    socket_.async_receive_from(
        buffers, sender_, [this](const asio::error_code &ec, std::size_t bytes) {
            if (ec) {
                return;
            }
            response_.setReceivedSize(bytes);
            if (response_.isValid() && sender_.address().is_v4()) {
                addFound(sender_.address().to_v4().to_uint(), response_.parameter());
            }
            startReceive();
        });
}

void LanDeviceScanner::addFound(std::uint32_t address, std::uint16_t port) {
    const std::uint32_t networkAddress = numericToNetwork32(address);
    if (foundAddresses_.count(networkAddress) != 0) {
        return;
    }
    if (found_.size() >= kMaxDevicesPerScan) {
        capped_ = true;
        return;
    }
    foundAddresses_.insert(networkAddress);
    found_.push_back(std::make_unique<LanLocation>(networkAddress, numericToNetwork16(port)));
}

std::vector<std::unique_ptr<Location>> LanDeviceScanner::scan() {
    found_.clear();
    foundAddresses_.clear();
    capped_ = false;
    bool expired = false;
    timer_.expires_after(window_);
    timer_.async_wait([&expired](const asio::error_code &ec) { expired = !ec; });
    socket_.async_send_to(asio::buffer(request_.data(), request_.wireSize()), destination_,
                          [this](const asio::error_code &ec, std::size_t) {
                              if (!ec) {
                                  startReceive();
                              }
                          });
    io_.restart();
    while (io_.run_one() > 0) {
        if (expired) {
            asio::error_code ignored;
            socket_.cancel(ignored);
        }
    }
    if (capped_) {
        std::fprintf(stderr,
                     "ORVA-20 discovery: more than %zu devices answered; the others are left out "
                     "of this scan\n",
                     kMaxDevicesPerScan);
    }
    std::vector<std::unique_ptr<Location>> result;
    result.reserve(found_.size());
    for (const auto &location : found_) {
        result.push_back(location->clone());
    }
    return result;
}

}  // namespace orva20_sdk
