#include "sdk/orva20/transport/LanTransport.h"

#include <array>
#include <chrono>
#include <functional>
#include <optional>

#include <asio/buffer.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/system_error.hpp>

#include "sdk/orva20/packets/ByteOrder.h"
#include "sdk/orva20/transport/DataChannelActivity.h"

namespace orva20_sdk {

namespace {

using asio::ip::udp;
using Slot = std::optional<asio::error_code>;

// A flowing stream is reported a few times a second, not for every packet.
constexpr std::chrono::milliseconds kActivityNoteInterval{250};

asio::ip::address_v4 toAddress(std::uint32_t networkOrder) {
    return asio::ip::address_v4(networkToNumeric32(networkOrder));
}

}  // namespace

// What an open transport holds. Each channel has an I/O context of its own (each costs the
// system an event descriptor and a timer descriptor besides its socket), so they exist only
// while the transport is open.
struct LanTransport::Channels {
    asio::io_context dataIo;
    asio::ip::udp::socket dataSocket{dataIo};
    asio::ip::udp::endpoint dataSender;
    std::uint8_t dataSpill[1] = {};
    // When the stream was last reported as flowing (at most every kActivityNoteInterval).
    std::chrono::steady_clock::time_point activityNoted;

    asio::io_context commandIo;
    asio::ip::udp::socket commandSocket{commandIo};
    asio::steady_timer commandTimer{commandIo};
    asio::ip::udp::endpoint commandSender;
    std::uint8_t commandSpill[1] = {};
};

LanTransport::LanTransport(const LanLocation &location, std::uint16_t commandPort)
    : location_(location), deviceCommandEndpoint_(toAddress(location.address()), commandPort) {}

LanTransport::~LanTransport() {
    close();
}

const Location &LanTransport::location() const {
    return location_;
}

Status LanTransport::open() {
    openError_.clear();
    if (channels_) {
        return Status::Busy;  // already open: the caller closes first
    }
    try {
        auto channels = std::make_unique<Channels>();
        channels->dataSocket.open(udp::v4());
        channels->commandSocket.open(udp::v4());
        asio::error_code ec;
        channels->dataSocket.bind(
            udp::endpoint(asio::ip::address_v4::any(), networkToNumeric16(location_.port())), ec);
        if (ec) {
            return Status::Busy;  // the half-built channels are released on return
        }
        channels_ = std::move(channels);
    } catch (const asio::system_error &e) {
        // Out of descriptors or memory: a failed open the caller can report, not a crash.
        openError_ = e.code();
        return Status::IoError;
    }
    return Status::Success;
}

void LanTransport::close() {
    if (!channels_) {
        return;
    }
    asio::error_code ignored;
    channels_->dataSocket.close(ignored);
    channels_->commandSocket.close(ignored);
    channels_.reset();
}

std::uint16_t LanTransport::commandLocalPort() const {
    if (!channels_) {
        return 0;
    }
    asio::error_code ec;
    const udp::endpoint local = channels_->commandSocket.local_endpoint(ec);
    return ec ? 0 : local.port();
}

Status LanTransport::read(ScanPacket &packet, std::uint32_t timeoutMs) {
    if (!channels_) {
        return Status::IoError;
    }
    asio::io_context &dataIo = channels_->dataIo;
    udp::socket &dataSocket = channels_->dataSocket;
    udp::endpoint &dataSender = channels_->dataSender;
    const std::uint32_t total = timeoutMs == 0 ? kLanDefaultTimeoutMs : timeoutMs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(total);
    const asio::ip::address deviceAddress = deviceCommandEndpoint_.address();
    // The spare byte after the packet buffer reveals a datagram that did not fit.
    const std::array<asio::mutable_buffer, 2> buffers = {
        asio::buffer(packet.data(), ScanPacket::capacity()), asio::buffer(channels_->dataSpill)};

    for (;;) {
        asio::error_code error = asio::error::would_block;
        std::size_t bytes = 0;
        dataSocket.async_receive_from(buffers, dataSender,
                                      [&](const asio::error_code &ec, std::size_t n) {
                                          error = ec;
                                          bytes = n;
                                      });
        dataIo.restart();
        dataIo.run_until(deadline);
        if (!dataIo.stopped()) {
            // Time is up with the receive still pending: cancel it and let it complete.
            asio::error_code ignored;
            dataSocket.cancel(ignored);
            dataIo.run();
        }
        if (error == asio::error::operation_aborted) {
            return Status::Timeout;
        }
        if (error) {
            return Status::IoError;
        }
        // Datagrams from anyone but the device are dropped within the same time limit.
        if (dataSender.address() == deviceAddress) {
            packet.setReceivedSize(bytes);
            const auto now = std::chrono::steady_clock::now();
            if (now - channels_->activityNoted >= kActivityNoteInterval) {
                channels_->activityNoted = now;
                DataChannelActivity::instance().noteDelivery(location_.address());
            }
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
    udp::socket &commandSocket = channels_->commandSocket;
    const asio::ip::address deviceAddress = deviceCommandEndpoint_.address();
    asio::error_code ec;
    // Looked at without blocking, datagram by datagram, so that an empty one is seen as well.
    commandSocket.non_blocking(true, ec);
    if (ec) {
        return;
    }
    constexpr int kMostDropped = 256;  // a flooding sender cannot hold the exchange back
    for (int dropped = 0; dropped < kMostDropped; ++dropped) {
        std::uint8_t bytes[GenericResponsePacket::kCapacity + 1];
        udp::endpoint sender;
        const std::size_t size =
            commandSocket.receive_from(asio::buffer(bytes), sender, udp::socket::message_peek, ec);
        if (ec && ec != asio::error::message_size) {
            break;  // would_block: nothing queued
        }
        if (!ec && size >= 4 && sender.address() == deviceAddress &&
            loadU16Le(bytes + 2) == sequence) {
            break;
        }
        commandSocket.receive_from(asio::buffer(bytes), sender, 0, ec);
        if (ec && ec != asio::error::message_size) {
            break;
        }
    }
    commandSocket.non_blocking(false, ec);
}

Status LanTransport::exchange(const GenericRequestPacket &request, GenericResponsePacket *response,
                              std::uint32_t timeoutMs) {
    if (!channels_) {
        return Status::IoError;
    }
    asio::io_context &commandIo = channels_->commandIo;
    udp::socket &commandSocket = channels_->commandSocket;
    asio::steady_timer &commandTimer = channels_->commandTimer;
    udp::endpoint &commandSender = channels_->commandSender;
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
                   asio::buffer(channels_->commandSpill)};
    }
    std::function<void()> receive = [&]() {
        commandSocket.async_receive_from(
            buffers, commandSender, [&](const asio::error_code &ec, std::size_t bytes) {
                if (ec) {
                    exchangeSlot = ec;
                } else if (commandSender.address() != deviceAddress) {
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

    commandTimer.expires_after(std::chrono::milliseconds(kLanRetransmitMs));
    commandTimer.async_wait([&](const asio::error_code &ec) {
        if (ec || exchangeSlot || total <= kLanRetransmitMs) {
            timerSlot =
                (!ec && exchangeSlot) ? asio::error_code(asio::error::operation_aborted) : ec;
            return;
        }
        commandSocket.async_send_to(requestBytes, deviceCommandEndpoint_,
                                    [&](const asio::error_code &sendError, std::size_t) {
                                        if (sendError) {
                                            exchangeSlot = sendError;
                                        }
                                    });
        commandTimer.expires_after(std::chrono::milliseconds(total - kLanRetransmitMs));
        commandTimer.async_wait([&](const asio::error_code &waitError) { timerSlot = waitError; });
    });

    commandSocket.async_send_to(requestBytes, deviceCommandEndpoint_,
                                [&](const asio::error_code &ec, std::size_t) {
                                    if (ec) {
                                        exchangeSlot = ec;
                                    } else if (response != nullptr) {
                                        receive();
                                    }
                                });

    // Cancelling is repeated after every completion: a discarded foreign datagram restarts the
    // receive, and a timer that had already fired may have been re-armed.
    commandIo.restart();
    while (commandIo.run_one() > 0) {
        if (exchangeSlot && !timerSlot) {
            commandTimer.cancel();
        }
        if (timerSlot) {
            asio::error_code ignored;
            commandSocket.cancel(ignored);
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
