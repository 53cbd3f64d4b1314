#pragma once

#include <cstdint>
#include <system_error>

#include "sdk/orva20/packets/GenericRequestPacket.h"
#include "sdk/orva20/packets/GenericResponsePacket.h"
#include "sdk/orva20/packets/ScanPacket.h"
#include "sdk/orva20/transport/Location.h"
#include "sdk/orva20/transport/Status.h"

namespace orva20_sdk {

// Moves packets to and from one device. A timeout of 0 means the transport's default. One
// thread may read scan packets while another sends requests; two requests at once, or close()
// during any operation, are not allowed.
class Transport {
public:
    virtual ~Transport() = default;
    // The location the transport was created for; owned by the transport.
    virtual const Location &location() const = 0;
    // Opens the channel (caller's thread). Success, Busy (port/interface taken), NoDevice, IoError.
    virtual Status open() = 0;
    // Why the last open() failed when the system refused a resource it needs (no file
    // descriptors, no thread); empty after a success or a failure that its Status explains.
    virtual std::error_code openError() const { return {}; }
    // Closes the channel; safe when not open; open() may follow.
    virtual void close() = 0;
    // Blocks until one scan packet from the device arrived (Success), Timeout or an error.
    virtual Status read(ScanPacket &packet, std::uint32_t timeoutMs) = 0;
    // Sends one request expecting no answer. LAN: Timeout after the full time, IoError; USB:
    // NotSupported.
    virtual Status write(const GenericRequestPacket &request, std::uint32_t timeoutMs) = 0;
    // Sends one request and receives one response from the device. Success, Timeout, NoDevice,
    // IoError. The contents are judged by the caller.
    virtual Status transact(const GenericRequestPacket &request, GenericResponsePacket &response,
                            std::uint32_t timeoutMs) = 0;

protected:
    Transport() = default;
    Transport(const Transport &) = delete;
    Transport &operator=(const Transport &) = delete;
};

}  // namespace orva20_sdk
