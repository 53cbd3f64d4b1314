#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/DeviceAddress.h"
#include "core/DeviceFamily.h"
#include "core/scanners/HostAddress.h"

namespace orva20_sdk {
class Device;
}
namespace tavi_sdk {
class Device;
}

// One scanner the command line named, connected for requests. Names and serial numbers are
// looked up by a short discovery; addresses are used as given, so no discovery is needed. A
// scanner that cannot be found or reached ends the command with exit code 3.
class Scanner {
public:
    // Seconds of discovery when the scanner is given by name.
    static constexpr double kLookupSeconds = 3.0;

    // Resolves and connects; throws CliError. The newer family is connected without its data
    // channel; the older family's LAN data port is bound on any free port, so a program that
    // streams the same scanner is not disturbed.
    static std::unique_ptr<Scanner> connect(const std::string &text);
    // Connects again and again (a scanner that reboots) until it answers or `deadline` has
    // passed; null then.
    static std::unique_ptr<Scanner> waitFor(const std::string &text,
                                            std::chrono::steady_clock::time_point deadline);
    ~Scanner();

    DeviceFamily family() const { return family_; }
    const DeviceAddress &address() const { return address_; }
    // The canonical address, e.g. "tavi://192.168.10.20:2104", for messages.
    std::string label() const { return address_.toString(); }
    bool usb() const { return address_.kind == DeviceAddress::Kind::Usb; }
    tavi_sdk::Device *tavi() const { return tavi_.get(); }
    orva20_sdk::Device *legacy() const { return legacy_.get(); }
    // IPv4 address of a LAN scanner, network byte order.
    uint32_t networkAddress() const { return networkAddress_; }
    // Older family: the serial number read when connecting (text up to its first zero byte).
    const std::string &legacySerial() const { return legacySerial_; }
    // Model and serial number: asked of a TAVI scanner (empty when it does not answer), known
    // for an ORVA-20 one.
    std::string model() const;
    std::string serial() const;

    // The text for a newer-family result code, e.g. "no answer within 3.0 s".
    std::string describeResult(int result) const;

private:
    Scanner() = default;

    DeviceFamily family_ = Tavi;
    DeviceAddress address_;
    uint32_t networkAddress_ = 0;
    std::unique_ptr<tavi_sdk::Device> tavi_;
    std::unique_ptr<orva20_sdk::Device> legacy_;
    std::string legacySerial_;
};
