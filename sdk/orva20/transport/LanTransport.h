#pragma once

#include <cstdint>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>

#include "sdk/orva20/transport/Constants.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/orva20/transport/Transport.h"

namespace orva20_sdk {

// UDP transport of the LAN model. The command channel sends requests to the device's command
// port from an unbound socket and takes the first answer from the device's own address; the data
// channel binds the device's data port on all local addresses and keeps only datagrams from the
// device's address. The two channels share nothing, so a reader and a requester may run on two
// threads at once.
class LanTransport : public Transport {
public:
    // `commandPort` is the device's request port; only tests change it.
    explicit LanTransport(const LanLocation &location,
                          std::uint16_t commandPort = kDeviceCommandPort);
    ~LanTransport() override;

    // The LanLocation given at construction.
    const Location &location() const override;
    // Opens both sockets and binds the data socket; Busy (both closed again) when the bind
    // fails. Throws asio::system_error when a socket cannot be created or is already open.
    Status open() override;
    // Closes both sockets; pending operations end with operation-aborted. Safe when closed.
    void close() override;
    // Data channel: first datagram from the device's address (any port, any contents); foreign
    // senders are discarded within the same time limit. A datagram longer than the packet
    // buffer is delivered marked as oversized (and so invalid). Success, Timeout, IoError.
    Status read(ScanPacket &packet, std::uint32_t timeoutMs) override;
    // Command channel: sends at once and again after 300 ms, then waits out the time limit.
    // Timeout when both sends went out, IoError when one failed.
    Status write(const GenericRequestPacket &request, std::uint32_t timeoutMs) override;
    // Command channel: drops answers to earlier requests still queued, sends, resends once after
    // 300 ms when nothing came, and takes the first datagram from the device's address as the
    // response; others are discarded within the same time limit. A response longer than its
    // buffer is an IoError. Success, Timeout, IoError.
    Status transact(const GenericRequestPacket &request, GenericResponsePacket &response,
                    std::uint32_t timeoutMs) override;

    // The port the command socket sends from (0 before the first send); for tests.
    std::uint16_t commandLocalPort() const;

private:
    // Drops answers left over from earlier requests; stops at one from the device that carries
    // `sequence`, which answers this very request (a reboot's exchange follows its own write).
    void discardStaleAnswers(std::uint16_t sequence);
    Status exchange(const GenericRequestPacket &request, GenericResponsePacket *response,
                    std::uint32_t timeoutMs);

    LanLocation location_;
    asio::ip::udp::endpoint deviceCommandEndpoint_;

    asio::io_context dataIo_;
    asio::ip::udp::socket dataSocket_;
    asio::ip::udp::endpoint dataSender_;
    std::uint8_t dataSpill_[1] = {};

    asio::io_context commandIo_;
    asio::ip::udp::socket commandSocket_;
    asio::steady_timer commandTimer_;
    asio::ip::udp::endpoint commandSender_;
    std::uint8_t commandSpill_[1] = {};
};

}  // namespace orva20_sdk
