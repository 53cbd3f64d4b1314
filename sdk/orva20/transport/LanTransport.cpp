#include "sdk/orva20/transport/LanTransport.h"

#include <array>
#include <chrono>
#include <functional>
#include <optional>

#include <asio/buffer.hpp>

#include "sdk/orva20/packets/ByteOrder.h"

namespace orva20_sdk {

namespace {

using asio::ip::udp;
using Slot = std::optional<asio::error_code>;

asio::ip::address_v4 toAddress(std::uint32_t networkOrder) {
    return asio::ip::address_v4(networkToNumeric32(networkOrder));
}

}  // namespace

LanTransport::LanTransport(const LanLocation &location, std::uint16_t commandPort)
    : location_(location),
      deviceCommandEndpoint_(toAddress(location.address()), commandPort),
      dataSocket_(dataIo_),
      commandSocket_(commandIo_),
      commandTimer_(commandIo_) {}

LanTransport::~LanTransport() {
    asio::error_code ignored;
    dataSocket_.close(ignored);
    commandSocket_.close(ignored);
}

const Location &LanTransport::location() const {
    return location_;
}

Status LanTransport::open() {
    dataSocket_.open(udp::v4());
    commandSocket_.open(udp::v4());
    asio::error_code ec;
    dataSocket_.bind(
        udp::endpoint(asio::ip::address_v4::any(), networkToNumeric16(location_.port())), ec);
    if (ec) {
        close();
        return Status::Busy;
    }
    return Status::Success;
}

void LanTransport::close() {
    if (dataSocket_.is_open()) {
        dataSocket_.close();
    }
    if (commandSocket_.is_open()) {
        commandSocket_.close();
    }
}

std::uint16_t LanTransport::commandLocalPort() const {
    asio::error_code ec;
    const udp::endpoint local = commandSocket_.local_endpoint(ec);
    return ec ? 0 : local.port();
}

Status LanTransport::read(ScanPacket &packet, std::uint32_t timeoutMs) {
    const std::uint32_t total = timeoutMs == 0 ? kLanDefaultTimeoutMs : timeoutMs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(total);
    const asio::ip::address deviceAddress = deviceCommandEndpoint_.address();
    // The spare byte after the packet buffer reveals a datagram that did not fit.
    const std::array<asio::mutable_buffer, 2> buffers = {
        asio::buffer(packet.data(), ScanPacket::capacity()), asio::buffer(dataSpill_)};

    for (;;) {
        asio::error_code error = asio::error::would_block;
        std::size_t bytes = 0;
        dataSocket_.async_receive_from(buffers, dataSender_,
                                       [&](const asio::error_code &ec, std::size_t n) {
                                           error = ec;
                                           bytes = n;
                                       });
        dataIo_.restart();
        dataIo_.run_until(deadline);
        if (!dataIo_.stopped()) {
            // Time is up with the receive still pending: cancel it and let it complete.
            asio::error_code ignored;
            dataSocket_.cancel(ignored);
            dataIo_.run();
        }
        if (error == asio::error::operation_aborted) {
            return Status::Timeout;
        }
        if (error) {
            return Status::IoError;
        }
        // Datagrams from anyone but the device are dropped within the same time limit.
        if (dataSender_.address() == deviceAddress) {
            packet.setReceivedSize(bytes);
            return Status::Success;
        }
    }
}

Status LanTransport::write(const GenericRequestPacket &request, std::uint32_t timeoutMs) {
    return exchange(request, nullptr, timeoutMs);
}

Status LanTransport::transact(const GenericRequestPacket &request, GenericResponsePacket &response,
                              std::uint32_t timeoutMs) {
    return exchange(request, &response, timeoutMs);
}

void LanTransport::discardStaleAnswers(std::uint16_t sequence) {
    if (!commandSocket_.is_open()) {
        return;
    }
    const asio::ip::address deviceAddress = deviceCommandEndpoint_.address();
    asio::error_code ec;
    // Looked at without blocking, datagram by datagram, so that an empty one is seen as well.
    commandSocket_.non_blocking(true, ec);
    if (ec) {
        return;
    }
    constexpr int kMostDropped = 256;  // a flooding sender cannot hold the exchange back
    for (int dropped = 0; dropped < kMostDropped; ++dropped) {
        std::uint8_t bytes[GenericResponsePacket::kCapacity + 1];
        udp::endpoint sender;
        const std::size_t size =
            commandSocket_.receive_from(asio::buffer(bytes), sender, udp::socket::message_peek, ec);
        if (ec && ec != asio::error::message_size) {
            break;  // would_block: nothing queued
        }
        if (!ec && size >= 4 && sender.address() == deviceAddress &&
            loadU16Le(bytes + 2) == sequence) {
            break;
        }
        commandSocket_.receive_from(asio::buffer(bytes), sender, 0, ec);
        if (ec && ec != asio::error::message_size) {
            break;
        }
    }
    commandSocket_.non_blocking(false, ec);
}

Status LanTransport::exchange(const GenericRequestPacket &request, GenericResponsePacket *response,
                              std::uint32_t timeoutMs) {
    const std::uint32_t total = timeoutMs == 0 ? kLanDefaultTimeoutMs : timeoutMs;
    const asio::const_buffer requestBytes = asio::buffer(request.data(), request.wireSize());
    const asio::ip::address deviceAddress = deviceCommandEndpoint_.address();
    Slot exchangeSlot;
    Slot timerSlot;

    // A late answer to an earlier request may still sit in the socket; it cannot be the answer
    // to this one, so it is dropped before sending.
    discardStaleAnswers(request.sequence());

    std::array<asio::mutable_buffer, 2> buffers;
    if (response != nullptr) {
        buffers = {asio::buffer(response->data(), GenericResponsePacket::capacity()),
                   asio::buffer(commandSpill_)};
    }
    std::function<void()> receive = [&]() {
        commandSocket_.async_receive_from(
            buffers, commandSender_, [&](const asio::error_code &ec, std::size_t bytes) {
                if (ec) {
                    exchangeSlot = ec;
                } else if (commandSender_.address() != deviceAddress) {
                    // Only the device answers for the device; anything else is dropped.
                    receive();
                } else {
                    response->setReceivedSize(bytes);
                    exchangeSlot = bytes > GenericResponsePacket::capacity()
                                       ? asio::error_code(asio::error::message_size)
                                       : asio::error_code();
                }
            });
    };

    commandTimer_.expires_after(std::chrono::milliseconds(kLanRetransmitMs));
    commandTimer_.async_wait([&](const asio::error_code &ec) {
        if (ec || exchangeSlot || total <= kLanRetransmitMs) {
            timerSlot =
                (!ec && exchangeSlot) ? asio::error_code(asio::error::operation_aborted) : ec;
            return;
        }
        commandSocket_.async_send_to(requestBytes, deviceCommandEndpoint_,
                                     [&](const asio::error_code &sendError, std::size_t) {
                                         if (sendError) {
                                             exchangeSlot = sendError;
                                         }
                                     });
        commandTimer_.expires_after(std::chrono::milliseconds(total - kLanRetransmitMs));
        commandTimer_.async_wait([&](const asio::error_code &waitError) { timerSlot = waitError; });
    });

    commandSocket_.async_send_to(requestBytes, deviceCommandEndpoint_,
                                 [&](const asio::error_code &ec, std::size_t) {
                                     if (ec) {
                                         exchangeSlot = ec;
                                     } else if (response != nullptr) {
                                         receive();
                                     }
                                 });

    // Cancelling is repeated after every completion: a discarded foreign datagram restarts the
    // receive, and a timer that had already fired may have been re-armed.
    commandIo_.restart();
    while (commandIo_.run_one() > 0) {
        if (exchangeSlot && !timerSlot) {
            commandTimer_.cancel();
        }
        if (timerSlot) {
            asio::error_code ignored;
            commandSocket_.cancel(ignored);
        }
    }

    if (exchangeSlot && !*exchangeSlot) {
        return Status::Success;
    }
    if (timerSlot && !*timerSlot) {
        return Status::Timeout;
    }
    return Status::IoError;
}

}  // namespace orva20_sdk
