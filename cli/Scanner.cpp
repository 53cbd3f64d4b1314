/*
 * Turns the text a user gave for a scanner into an open connection that answers requests.
 * connect() parses the text, looks a name up by discovery, resolves the host to IPv4 and opens the
 * device of one family, so a returned Scanner has either tavi_ or legacy_ set and the other null.
 * The exit code in the CliError separates a wrong argument from an unreachable scanner and from a
 * device that will not open. waitFor() repeats connect() for a scanner that is expected to come
 * back.
 */
#include "cli/Scanner.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <thread>

#include "cli/CliError.h"
#include "core/Ipv4Text.h"
#include "core/scanners/Discovery.h"
#include "core/scanners/TaviResultText.h"
#include "sdk/orva20/device/Device.h"
#include "sdk/orva20/device/ModelName.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/orva20/transport/UsbLocation.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/transport/NetworkLocation.h"

namespace {

constexpr const char *kListHint = "`quillon-cli list` shows the scanners that answer";

std::string lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Blocks for the whole discovery time. The serial number must match exactly, while name and model
// ignore case, so a model name is enough when a single scanner of that model answers. `matches`
// points into `found`, which must therefore stay unchanged until the return copies the address
// out.
DeviceAddress lookUp(const std::string &name) {
    std::vector<std::string> warnings;
    const std::vector<FoundScanner> found = Discovery::run(Scanner::kLookupSeconds, warnings);
    std::vector<const FoundScanner *> matches;
    for (const FoundScanner &scanner : found) {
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
    // Several matches are a usage error, not an unreachable scanner: the message lists their
    // addresses so that the user can choose one.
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

// Defined here, where both Device classes are complete; the header only declares them, and
// unique_ptr needs the full type to delete its object.
Scanner::~Scanner() = default;

std::string Scanner::describeResult(int result) const {
    // A Scanner of the older family has no tavi_ to ask for its timeout, so 3000 is passed then.
    return describeTaviResult(result, tavi_ ? tavi_->timeout() : 3000);
}

std::unique_ptr<Scanner> Scanner::connect(const std::string &text) {
    DeviceAddress address;
    std::string error;
    if (!DeviceAddress::parse(text, address, error)) {
        throw CliError(kExitUsage, error);
    }
    if (address.kind == DeviceAddress::Kind::Name) {
        address = lookUp(address.name);
    }

    // make_unique cannot reach the private constructor, hence the plain new.
    std::unique_ptr<Scanner> scanner(new Scanner());
    scanner->address_ = address;
    // After a look-up this is the address that was found, so later messages name the address and
    // not the text typed.
    const std::string label = address.toString();

    // A USB scanner has no host to resolve; its networkAddress_ stays 0.
    if (address.kind != DeviceAddress::Kind::Usb &&
        !resolveIpv4(address.host, scanner->networkAddress_)) {
        throw CliError(kExitUnreachable, label + ": connect: the host name \"" + address.host +
                                             "\" has no IPv4 address; check its spelling or "
                                             "give the address in dotted form");
    }

    try {
        if (address.kind == DeviceAddress::Kind::Tavi) {
            scanner->family_ = Tavi;
            // Address and port are both handed over in network byte order. The open() below is
            // qualified with DeviceBase, which bypasses any open() that Device itself defines.
            scanner->tavi_ = std::make_unique<tavi_sdk::Device>(tavi_sdk::NetworkLocation(
                scanner->networkAddress_, networkOrderPort(address.port)));
            // Requests only: the data channel is the stream command's business.
            const int result = scanner->tavi_->DeviceBase::open();
            if (result != tavi_sdk::RESULT_OK) {
                const std::string what = scanner->describeResult(result);
                throw CliError(kExitUnreachable,
                               label + ": connect: " + what +
                                   "; check the address, the port (TAVI scanners listen on "
                                   "2104) and that the scanner is powered; " +
                                   kListHint);
            }
            return scanner;
        }

        scanner->family_ = Legacy;
        if (address.kind == DeviceAddress::Kind::Usb) {
            scanner->legacy_ = std::make_unique<orva20_sdk::Device>(
                orva20_sdk::UsbLocation(address.bus, address.address));
        } else {
            // The 0 leaves the local data port to the system, so this connection does not compete
            // for the port of a program already streaming; address.port is the scanner's own port.
            scanner->legacy_ = std::make_unique<orva20_sdk::Device>(
                orva20_sdk::LanLocation(scanner->networkAddress_, 0), address.port);
        }
        // A missing USB device counts as unreachable, while any other open failure gets
        // kExitFailed, since the device may be there but busy or closed to this user.
        const orva20_sdk::Status status = scanner->legacy_->open();
        if (status == orva20_sdk::Status::NoDevice) {
            throw CliError(kExitUnreachable, label + ": open: no such USB device; " + kListHint);
        }
        if (status != orva20_sdk::Status::Success) {
            throw CliError(kExitFailed,
                           label +
                               ": open: the device cannot be opened (in use by another "
                               "program, or no permission: a udev rule must grant access "
                               "to USB 16d0:0db7)");
        }
        // UDP has no connection: the scanner is reachable when it answers a request.
        std::string serial;
        // This request doubles as the reachability test, and its answer is kept so that serial()
        // needs no further request.
        if (!scanner->legacy_->getSerialNumber(serial)) {
            throw CliError(kExitUnreachable,
                           label +
                               ": connect: no answer to a request within 3 s; check the "
                               "address, that the scanner is powered and that UDP port " +
                               std::to_string(address.port) + " is not blocked; " + kListHint);
        }
        scanner->legacySerial_ = untilZero(serial);
        return scanner;
    } catch (const CliError &) {
        // Errors already worded above pass through here, so the general handler below cannot
        // replace their exit code with kExitFailed.
        throw;
    } catch (const std::exception &e) {
        throw CliError(kExitFailed, label + ": connect: " + e.what());
    }
}

// For the older family the name follows from the kind of link alone, with no request. A TAVI
// scanner is asked on each call, and the query's result code is dropped: no answer shows as an
// empty string.
std::string Scanner::model() const {
    if (family_ == Legacy) {
        return orva20_sdk::modelName(usb());
    }
    std::string model;
    tavi_->queryModel(model);
    return model;
}

std::string Scanner::serial() const {
    if (family_ == Legacy) {
        return legacySerial_;
    }
    std::string serial;
    tavi_->querySerial(serial);
    return serial;
}

// Any CliError counts as "not there yet" and leads to another try after half a second. The
// deadline is checked only before an attempt, so the call can return after it: given a name, an
// attempt begun 0.1 s before the deadline still runs the 3 s discovery. A deadline already past
// gives null without a try.
std::unique_ptr<Scanner> Scanner::waitFor(const std::string &text,
                                          std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            return connect(text);
        } catch (const CliError &) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
    return nullptr;
}
