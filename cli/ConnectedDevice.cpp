/*
 * Turns the text a user gives for a scanner into an open device, or into a CliError whose message
 * says what to try next. connect() parses the text, swaps a name for the address that discovery
 * found, resolves a network host to IPv4 and then opens the device; a failure at any step throws,
 * so an object it returns has been opened. waitFor() starts from an address already known and
 * reports failure with a null pointer instead. Both fill the address, the network address and the
 * device in that order, and the queries rely on the device being set.
 */
#include "cli/ConnectedDevice.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>

#include "cli/CliError.h"
#include "core/FailureReason.h"
#include "core/HostAddress.h"
#include "core/Ipv4Text.h"
#include "core/connections/Discovery.h"
#include "core/connections/ScannerReturnWait.h"
#include "sdk/orva20/device/Device.h"
#include "sdk/orva20/transport/Status.h"
#include "sdk/tavi/device/Device.h"

namespace {

constexpr const char *kListHint = "`quillon-cli list` shows the scanners that answer";

std::string lower(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char holding a non-ASCII byte can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Runs one discovery and insists on exactly one match; none or several end in a CliError. The "3
// s" in the message is fixed text and does not follow kLookupSeconds.
DeviceAddress lookUp(const std::string &name) {
    std::vector<std::string> warnings;
    const std::vector<FoundScanner> found =
        Discovery::run(ConnectedDevice::kLookupSeconds, warnings);
    // Holds pointers into found, which therefore has to stay alive and unchanged until the return.
    std::vector<const FoundScanner *> matches;
    for (const FoundScanner &scanner : found) {
        // The serial number must match exactly, while name and model ignore case. A scanner that
        // matches in more than one way is still listed once.
        if (scanner.serial == name || lower(scanner.name) == lower(name) ||
            lower(scanner.model) == lower(name)) {
            matches.push_back(&scanner);
        }
    }
    if (matches.empty()) {
        std::string message = name +
                              ": look-up: no scanner with this name or serial number "
                              "answered within 3 s; " +
                              kListHint + ", or connect by address (tavi://HOST, orva20://HOST)";
        if (!warnings.empty()) {
            message += " (" + warnings.front() + ")";
        }
        throw CliError(kExitUnreachable, message);
    }
    // Typing a model name when two such scanners answer ends here. It is a usage error, as a more
    // precise argument solves it, and the message lists the addresses to choose from.
    if (matches.size() > 1) {
        std::string which;
        for (const FoundScanner *m : matches) {
            which += (which.empty() ? "" : ", ") + m->address.toString();
        }
        throw CliError(kExitUsage, name + ": look-up: " + std::to_string(matches.size()) +
                                       " scanners match (" + which +
                                       "); give the serial number or the address");
    }
    return matches.front()->address;
}

}  // namespace

ConnectedDevice::~ConnectedDevice() = default;

std::string ConnectedDevice::describeResult(int result) const {
    // The older family's requests answer or not; they have no result code.
    return family() == Legacy ? failure_reason::kLegacyRequestFailed
                              : failure_reason::forTaviResult(result);
}

std::unique_ptr<ConnectedDevice> ConnectedDevice::connect(const std::string &text) {
    DeviceAddress address;
    std::string error;
    if (!DeviceAddress::parse(text, address, error)) {
        throw CliError(kExitUsage, error);
    }
    if (address.kind == DeviceAddress::Kind::Name) {
        address = lookUp(address.name);
    }

    std::unique_ptr<ConnectedDevice> scanner(new ConnectedDevice());
    scanner->address_ = address;
    // Taken after the look-up, so later messages show the address found and not the name typed.
    const std::string label = address.toString();

    // A USB address has no host to resolve, so networkAddress_ keeps its initial value for it.
    if (address.kind != DeviceAddress::Kind::Usb &&
        !resolveIpv4(address.host, scanner->networkAddress_)) {
        throw CliError(kExitUnreachable, label + ": connect: the host name \"" + address.host +
                                             "\" has no IPv4 address; check its spelling or "
                                             "give the address in dotted form");
    }

    scanner->device_ = std::make_unique<GenericDevice>(
        GenericDevice::infoFor(address, scanner->networkAddress_), address.port);
    GenericDevice &device = *scanner->device_;
    if (device.openForRequests()) {
        return scanner;
    }
    const std::string what = device.lastFailure();
    if (device.family() == Tavi) {
        throw CliError(kExitUnreachable, label + ": connect: " + what +
                                             "; check the address, the port (TAVI scanners "
                                             "listen on 2104) and that the scanner is powered; " +
                                             kListHint);
    }
    if (address.kind == DeviceAddress::Kind::Usb) {
        // A device that is there but cannot be had is in use or not permitted.
        const bool absent =
            what == failure_reason::forLegacyStatus(static_cast<int>(orva20_sdk::Status::NoDevice));
        throw CliError(absent ? kExitUnreachable : kExitFailed,
                       label + ": open: " + what +
                           (absent ? "; " + std::string(kListHint)
                                   : std::string("; in use by another program, or no "
                                                 "permission: a udev rule must grant access to "
                                                 "USB 16d0:0db7")));
    }
    // Reached only for a scanner that is neither TAVI nor on USB, hence the advice about a UDP
    // port.
    throw CliError(kExitUnreachable, label + ": connect: " + what +
                                         "; check the address, that the scanner is powered and "
                                         "that UDP port " +
                                         std::to_string(address.port) + " is not blocked; " +
                                         kListHint);
}

std::string ConnectedDevice::model() const {
    return device_->queryModel();
}

std::string ConnectedDevice::serial() const {
    return device_->querySerial();
}

// Does no look-up by name, so the address must already be a concrete one. The deadline is a point
// in time, not a duration. A host that does not resolve gives null at once, without waiting for
// the deadline.
std::unique_ptr<ConnectedDevice> ConnectedDevice::waitFor(
    const DeviceAddress &address, std::chrono::steady_clock::time_point deadline) {
    std::unique_ptr<ConnectedDevice> scanner(new ConnectedDevice());
    scanner->address_ = address;
    if (address.kind != DeviceAddress::Kind::Usb &&
        !resolveIpv4(address.host, scanner->networkAddress_)) {
        return nullptr;
    }
    ScannerReturnWait wait(ScannerReturnWait::kAttemptTimeoutMs, address.port);
    scanner->device_ =
        wait.run(GenericDevice::infoFor(address, scanner->networkAddress_), deadline);
    // Without a device the half-filled object is destroyed here, so callers get either a usable
    // scanner or null.
    return scanner->device_ ? std::move(scanner) : nullptr;
}
