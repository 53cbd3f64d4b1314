#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "sdk/orva20/packets/Command.h"
#include "sdk/orva20/packets/ScanPacket.h"
#include "sdk/orva20/transport/Constants.h"
#include "sdk/orva20/transport/Location.h"
#include "sdk/orva20/transport/Status.h"
#include "sdk/orva20/transport/Transport.h"

namespace orva20_sdk {

// One older-family scanner: opens its transport, reads scan packets and performs the settings
// commands. Every command operation is one request/response exchange with the default time
// limit and returns true only when its checks pass; outputs are written only then. IPv4 values
// and the data port cross this interface in network byte order.
//
// Scan reading may run on one thread while command operations run on others; command
// operations are taken one at a time, and close() must not overlap anything.
class Device {
public:
    // A UsbLocation gives a USB transport, a LanLocation a LAN transport whose requests go to
    // `lanCommandPort` of the device (only tests change it).
    explicit Device(const Location &location, std::uint16_t lanCommandPort = kDeviceCommandPort);
    // Uses the given transport (tests, other transports).
    explicit Device(std::unique_ptr<Transport> transport);
    // Closes the transport, then destroys it.
    virtual ~Device();

    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    // The transport's open(): Success; LAN Busy when the data port cannot be bound; USB codes;
    // IoError when the system refused a resource, with the reason in openError().
    Status open();
    std::error_code openError() const;
    void close();
    const Location &location() const;
    // One scan packet from the stream, unchecked; the transport's result unchanged.
    Status readScanPacket(ScanPacket &packet, std::uint32_t timeoutMs);

    // Getters: accepted when the exchange succeeded, the response is valid, its status is 0 and
    // its sequence matches (the serial number and calibration offset ignore the status).
    bool getNetworkAddress(std::uint32_t &address);
    bool getSubnetMask(std::uint32_t &mask);
    bool getPeerAddress(std::uint32_t &address);
    bool getDataChannelPort(std::uint16_t &port);
    // Exactly the first 20 payload bytes, embedded zero bytes kept.
    bool getSerialNumber(std::string &serial);
    bool getCalibrationOffset(std::uint32_t &offset);

    // Network setters: accepted on any answer with status 0, valid or not, whatever its
    // sequence. The device applies them after a reboot.
    bool setNetworkAddress(std::uint32_t address);
    bool setSubnetMask(std::uint32_t mask);
    bool setPeerAddress(std::uint32_t address);
    bool setDataChannelPort(std::uint16_t port);

    // Calibration and reboot: accepted on a valid answer with the request's sequence, whatever
    // its status.
    bool setCalibrationOffset(std::uint16_t offset);
    bool persistCalibrationOffset();
    // Sends the request without waiting for an answer (LAN: at once and after 300 ms, then
    // the full time limit passes), then exchanges it again with the same sequence number.
    bool reboot();

    // The sequence number the next request will carry; for tests.
    std::uint16_t nextSequence() const { return sequence_.load(); }
    void setNextSequence(std::uint16_t sequence) { sequence_.store(sequence); }

private:
    enum Check : unsigned {
        CheckValid = 1u << 0,
        CheckStatus = 1u << 1,
        CheckSequence = 1u << 2,
    };

    GenericRequestPacket makeRequest(Command command);
    // transact with the default time limit, then the given checks.
    bool exchange(const GenericRequestPacket &request, GenericResponsePacket &response,
                  unsigned checks);
    bool getAddress(Command command, std::uint32_t &address);
    bool setAddress(Command command, std::uint32_t address);

    std::unique_ptr<Transport> transport_;
    std::atomic<std::uint16_t> sequence_;
    std::mutex commandMutex_;  // one transact or write at a time on the transport
};

}  // namespace orva20_sdk
