#pragma once

#include <cstdint>
#include <memory>
#include <system_error>

#include <asio/ip/udp.hpp>

#include "sdk/orva20/transport/Constants.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/orva20/transport/Transport.h"

namespace orva20_sdk {

// UDP transport of the LAN model. The command channel sends requests to the device's command
// port from an unbound socket and takes the first answer from the device's own address; the data
// channel binds the device's data port on all local addresses and keeps only datagrams from the
// device's address. The two channels share nothing, so a reader and a requester may run on two
// threads at once.
//
// A closed transport holds no socket, I/O context or other system resource: a list of a thousand
// idle devices costs no file descriptors. Everything is created by open() and released by
// close().
class LanTransport : public Transport {
public:
    // `commandPort` is the device's request port; only tests change it.
    explicit LanTransport(const LanLocation &location,
                          std::uint16_t commandPort = kDeviceCommandPort);
    ~LanTransport() override;

    // The LanLocation given at construction.
    const Location &location() const override;
    // Creates both channels, opens both sockets and binds the data socket; Busy (all released
    // again) when the bind fails or the transport is already open; IoError, with the system's
    // reason in openError(), when the system refuses a socket or an I/O context (for example
    // when the process has run out of file descriptors).
    Status open() override;
    // Closes both sockets and releases both channels. Safe when closed.
    void close() override;
    std::error_code openError() const override { return openError_; }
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
    struct Channels;

    // Drops answers left over from earlier requests; stops at one from the device that carries
    // `sequence`, which answers this very request (a reboot's exchange follows its own write).
    void discardStaleAnswers(std::uint16_t sequence);
    Status exchange(const GenericRequestPacket &request, GenericResponsePacket *response,
                    std::uint32_t timeoutMs);

    LanLocation location_;
    asio::ip::udp::endpoint deviceCommandEndpoint_;
    // Null while closed.
    std::unique_ptr<Channels> channels_;
    std::error_code openError_;
};

}  // namespace orva20_sdk
