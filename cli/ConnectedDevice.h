#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/DeviceAddress.h"
#include "core/DeviceFamily.h"
#include "core/GenericDevice.h"
#include "core/HostAddress.h"

namespace orva20_sdk {
class Device;
}
namespace tavi_sdk {
class Device;
}

// One scanner the command line named, opened for requests through the same GenericDevice as
// the window's rows. Names and serial numbers are looked up by a short discovery; addresses are
// used as given, so no discovery is needed. A scanner that cannot be found or reached ends the
// command with exit code 3, worded by the shared failure table plus what to check.
class ConnectedDevice {
public:
    // Seconds of discovery when the scanner is given by name.
    static constexpr double kLookupSeconds = 3.0;

    // Resolves and connects; throws CliError. The newer family is connected without its data
    // channel; the older family's LAN data port is bound on any free port, so a program that
    // streams the same scanner is not disturbed.
    static std::unique_ptr<ConnectedDevice> connect(const std::string &text);
    // Waits for the scanner at `address` (not a name), which restarts, to answer again; null
    // once `deadline` has passed.
    static std::unique_ptr<ConnectedDevice> waitFor(const DeviceAddress &address,
                                                    std::chrono::steady_clock::time_point deadline);
    ~ConnectedDevice();

    DeviceFamily family() const { return device_->family(); }
    const DeviceAddress &address() const { return address_; }
    // The canonical address, e.g. "tavi://192.168.10.20:2104", for messages.
    std::string label() const { return address_.toString(); }
    bool usb() const { return address_.kind == DeviceAddress::Kind::Usb; }
    tavi_sdk::Device *tavi() const { return device_->taviDevice(); }
    orva20_sdk::Device *legacy() const { return device_->legacyDevice(); }
    GenericDevice &device() const { return *device_; }
    // IPv4 address of a LAN scanner, network byte order.
    uint32_t networkAddress() const { return networkAddress_; }
    // Model and serial number: asked of a TAVI scanner (empty when it does not answer), known
    // for an ORVA-20 one.
    std::string model() const;
    std::string serial() const;

    // The text for a failed request: a newer-family result code ("scanner not answering
    // requests"), or the older family's unanswered or refused request.
    std::string describeResult(int result) const;

private:
    ConnectedDevice() = default;

    DeviceAddress address_;
    uint32_t networkAddress_ = 0;
    std::unique_ptr<GenericDevice> device_;
};
