#include "sdk/orva20/device/Device.h"

#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "sdk/orva20/packets/ByteOrder.h"
#include "sdk/orva20/packets/Checksum.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/orva20/transport/LanTransport.h"
#include "sdk/orva20/transport/UsbLocation.h"
#include "sdk/orva20/transport/UsbTransport.h"

namespace orva20_sdk {

namespace {

constexpr std::size_t kSerialNumberSize = 20;
// Bytes up to and including the status word: a shorter answer carries no status at all.
constexpr std::size_t kStatusEnd = 6;

// Picks the transport from the location's runtime type. Another kind of location needs a branch
// here, otherwise constructing the Device ends in std::invalid_argument. The command port matters
// only for LAN.
std::unique_ptr<Transport> makeTransport(const Location &location, std::uint16_t commandPort) {
    if (const auto *usb = dynamic_cast<const UsbLocation *>(&location)) {
        return std::make_unique<UsbTransport>(*usb);
    }
    if (const auto *lan = dynamic_cast<const LanLocation *>(&location)) {
        return std::make_unique<LanTransport>(*lan, commandPort);
    }
    throw std::invalid_argument("unknown device location kind");
}

std::uint16_t randomStart() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return static_cast<std::uint16_t>(std::rand());
}

}  // namespace

Device::Device(const Location &location, std::uint16_t lanCommandPort)
    : Device(makeTransport(location, lanCommandPort)) {}

// The transport must not be null: the destructor and the forwarding methods dereference it without
// a test.
Device::Device(std::unique_ptr<Transport> transport)
    : transport_(std::move(transport)), sequence_(randomStart()) {}

// Also runs when the transport was never opened or was already closed, so its close() has to
// accept both.
Device::~Device() {
    transport_->close();
}

Status Device::open() {
    return transport_->open();
}

std::error_code Device::openError() const {
    return transport_->openError();
}

void Device::close() {
    transport_->close();
}

const Location &Device::location() const {
    return transport_->location();
}

Status Device::readScanPacket(ScanPacket &packet, std::uint32_t timeoutMs) {
    return transport_->read(packet, timeoutMs);
}

// fetch_add returns the old value, so the counter holds the number of the next request; after
// 65535 it wraps to 0. The request comes back without a checksum because callers may still add
// fields that the checksum must cover.
GenericRequestPacket Device::makeRequest(Command command) {
    GenericRequestPacket request(command);
    request.setSequence(sequence_.fetch_add(1));
    return request;
}

bool Device::exchange(const GenericRequestPacket &request, GenericResponsePacket &response,
                      unsigned checks) {
    // One command at a time on the transport, whichever thread asks.
    const std::lock_guard<std::mutex> command(commandMutex_);
    if (transport_->transact(request, response, 0) != Status::Success) {
        return false;
    }
    if ((checks & CheckValid) && !response.isValid()) {
        return false;
    }
    // A status that did not arrive is no success, even where the checksum is not looked at.
    if ((checks & CheckStatus) &&
        (response.receivedSize() < kStatusEnd || response.status() != 0)) {
        return false;
    }
    if ((checks & CheckSequence) && response.sequence() != request.sequence()) {
        return false;
    }
    return true;
}

bool Device::getAddress(Command command, std::uint32_t &address) {
    GenericRequestPacket request = makeRequest(command);
    request.finalize();
    GenericResponsePacket response;
    if (!exchange(request, response, CheckValid | CheckStatus | CheckSequence)) {
        return false;
    }
    // A valid answer too short to carry the address has nothing to give.
    if (response.length() < kPacketHeaderSize + 4) {
        return false;
    }
    address = numericToNetwork32(response.payloadU32());
    return true;
}

bool Device::setAddress(Command command, std::uint32_t address) {
    GenericRequestPacket request = makeRequest(command);
    request.setPayloadU32(networkToNumeric32(address));
    request.finalize();
    GenericResponsePacket response;
    return exchange(request, response, CheckStatus);
}

bool Device::getNetworkAddress(std::uint32_t &address) {
    return getAddress(Command::GetNetworkAddress, address);
}

bool Device::getSubnetMask(std::uint32_t &mask) {
    return getAddress(Command::GetSubnetMask, mask);
}

bool Device::getPeerAddress(std::uint32_t &address) {
    return getAddress(Command::GetPeerAddress, address);
}

bool Device::getDataChannelPort(std::uint16_t &port) {
    GenericRequestPacket request = makeRequest(Command::GetDataChannelPort);
    request.finalize();
    GenericResponsePacket response;
    if (!exchange(request, response, CheckValid | CheckStatus | CheckSequence)) {
        return false;
    }
    // The port is taken from the parameter field, so there is no payload length to test first.
    port = numericToNetwork16(response.parameter());
    return true;
}

bool Device::getSerialNumber(std::string &serial) {
    GenericRequestPacket request = makeRequest(Command::GetSerialNumber);
    request.finalize();
    GenericResponsePacket response;
    if (!exchange(request, response, CheckValid | CheckSequence)) {
        return false;
    }
    // Only bytes that arrived and that the checksum covered count as the serial number.
    if (response.length() < kPacketHeaderSize + kSerialNumberSize) {
        return false;
    }
    // Reached only with a length of at least 12 + 20 = 32. The explicit count keeps assign from
    // stopping at a zero byte.
    serial.assign(reinterpret_cast<const char *>(response.payload()), kSerialNumberSize);
    return true;
}

bool Device::getCalibrationOffset(std::uint32_t &offset) {
    GenericRequestPacket request = makeRequest(Command::GetCalibrationOffset);
    request.finalize();
    GenericResponsePacket response;
    if (!exchange(request, response, CheckValid | CheckSequence)) {
        return false;
    }
    offset = response.parameter();
    return true;
}

bool Device::setNetworkAddress(std::uint32_t address) {
    return setAddress(Command::SetNetworkAddress, address);
}

bool Device::setSubnetMask(std::uint32_t mask) {
    return setAddress(Command::SetSubnetMask, mask);
}

bool Device::setPeerAddress(std::uint32_t address) {
    return setAddress(Command::SetPeerAddress, address);
}

bool Device::setDataChannelPort(std::uint16_t port) {
    GenericRequestPacket request = makeRequest(Command::SetDataChannelPort);
    // Port 8080 in network order becomes the number 0x1F90 and goes out as the bytes 90 1F.
    request.setParameter(networkToNumeric16(port));
    request.finalize();
    GenericResponsePacket response;
    return exchange(request, response, CheckStatus);
}

bool Device::setCalibrationOffset(std::uint16_t offset) {
    GenericRequestPacket request = makeRequest(Command::SetCalibrationOffset);
    // Unlike the port, the offset is a plain host number and needs no byte order conversion.
    request.setParameter(offset);
    request.finalize();
    GenericResponsePacket response;
    return exchange(request, response, CheckValid | CheckSequence);
}

bool Device::persistCalibrationOffset() {
    GenericRequestPacket request = makeRequest(Command::PersistCalibrationOffset);
    request.finalize();
    GenericResponsePacket response;
    return exchange(request, response, CheckValid | CheckSequence);
}

bool Device::reboot() {
    GenericRequestPacket request = makeRequest(Command::Reboot);
    request.finalize();
    {
        const std::lock_guard<std::mutex> command(commandMutex_);
        transport_->write(request, 0);
    }
    GenericResponsePacket response;
    return exchange(request, response, CheckValid | CheckSequence);
}

}  // namespace orva20_sdk
