/*
 * Moves a scanner to a new IPv4 address and checks that it can be reached there. run() validates
 * the address and mask against this computer's networks, connects at the old address, asks for
 * confirmation, writes and stores both values and reboots the scanner. It then drops the old
 * connection, waits for an answer at the new address and finally looks for the scanner in
 * discovery. The order matters: whatever can be refused is refused before the first write, and the
 * texts needed for later messages are taken while the old connection is still open.
 */
#include "cli/SetIpCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "cli/CliError.h"
#include "cli/Confirmation.h"
#include "cli/ConnectedDevice.h"
#include "cli/NewAddressCheck.h"
#include "core/Ipv4Text.h"
#include "core/PrintableText.h"
#include "core/TaviRequests.h"
#include "core/connections/Discovery.h"
#include "sdk/orva20/device/Device.h"
#include "sdk/tavi/device/Device.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

SetIpCommand::SetIpCommand(CLI::App &program) {
    app_ = program.add_subcommand("set-ip", "Change a scanner's IPv4 address and verify it");
    app_->add_option("DEVICE", device_, "The scanner (see `info --help`); not on USB")->required();
    app_->add_option("ADDRESS", address_, "The new address, e.g. 192.168.10.42")->required();
    app_->add_option("MASK", mask_, "The new subnet mask, e.g. 255.255.255.0")->required();
    app_->add_flag("-y,--yes", yes_, "Do not ask for confirmation");
    app_->add_flag("--force", force_,
                   "Write even an address outside this computer's networks, or a network or "
                   "broadcast address");
    app_->footer(R"(
Before anything is written, the address and mask must be well formed, the address must be a
host address (not the network or broadcast address) and lie inside one of this computer's IPv4
networks, or the computer would lose contact with the scanner (--force skips the last two).
Then the address and mask are written and stored, the scanner reboots, and quillon-cli waits
up to 30 s for it to answer at the new address (TAVI: a connection; ORVA-20: a command) and for
discovery to list it there. If it does not, the message says what state the scanner may be in
and how to reach it.

Examples:
  quillon-cli set-ip tavi://192.168.10.20 192.168.10.42 255.255.255.0
  quillon-cli set-ip orva20://192.168.10.30 192.168.10.31 255.255.255.0 --yes)");
}

int SetIpCommand::run() {
    const NewAddressCheck check = checkNewAddress(address_, mask_, hostNetworks());
    // A malformed address or mask is refused even with --force. A well-formed but doubtful one,
    // such as a broadcast address, is refused only without it.
    if (!check.problem.empty() && (check.malformed || !force_)) {
        throw CliError(kExitUsage, "set-ip: " + check.problem +
                                       (check.malformed ? ""
                                                        : "; nothing was written (--force "
                                                          "writes it anyway)"));
    }
    std::unique_ptr<ConnectedDevice> scanner = ConnectedDevice::connect(device_);
    const std::string label = scanner->label();
    // Whether the scanner is on USB is asked of the open connection, so this check has to follow
    // connect(), but it still comes before any write.
    if (scanner->usb()) {
        throw CliError(kExitUsage, label +
                                       ": set-ip: a scanner on USB has no network address "
                                       "to change");
    }
    const std::string serial = scanner->serial();
    // Copies the address of the open connection and replaces only the host, so the scanner is
    // later sought with the same family and other connection details.
    DeviceAddress target = scanner->address();
    target.host = address_;
    const std::string newLabel = target.toString();
    // Read now because the failure message at the end still names the old address, after the
    // scanner object has been released.
    const std::string oldAddress = dottedQuad(scanner->networkAddress());

    // With --yes the question is never asked. A declined question returns the failure code, so a
    // script can tell that the address did not change.
    if (!yes_ &&
        !confirmed(label + ": set-ip", "Change " + label + " (serial " + serial + ") to " +
                                           address_ + " mask " + mask_ + " and reboot it?")) {
        std::fprintf(stderr, "Nothing was written.\n");
        return kExitFailed;
    }

    // Both libraries take addresses in network order.
    const uint32_t address = fromHostOrder(check.address);
    const uint32_t mask = fromHostOrder(check.mask);
    std::string step;
    bool rebooting = false;
    if (scanner->family() == Tavi) {
        tavi_sdk::Device &device = *scanner->tavi();
        int result = device.setIpv4Address(address);
        // Names the operation just tried, for the error message. Each later operation runs only if
        // the result is still 0, so on failure the text stays at the one that failed.
        step = "writing the address";
        if (result == 0) {
            step = "writing the mask";
            result = device.setIpv4Subnet(mask);
        }
        if (result == 0) {
            step = "storing the settings";
            // Storing comes after both writes and before the reboot: the scanner must keep address
            // and mask as a pair, and unstored values would be lost on restart.
            result = device.persistSettings();
        }
        if (result != 0) {
            throw CliError(kExitFailed, label + ": set-ip: " + step + " failed (" +
                                            scanner->describeResult(result) +
                                            "); the scanner keeps its address until it reboots; "
                                            "check with `quillon-cli info " +
                                            label + "`");
        }
        rebooting = tavi_requests::sendReboot(device);
    } else {
        orva20_sdk::Device &device = *scanner->legacy();
        // The mask is sent only if the address was accepted, because || stops at the first
        // refusal. Unlike the TAVI branch there is no separate store call, as this family stores
        // its network fields itself.
        if (!device.setNetworkAddress(address) || !device.setSubnetMask(mask)) {
            throw CliError(kExitFailed, label +
                                            ": set-ip: the scanner refused the new address "
                                            "or mask; it keeps its address until it reboots; "
                                            "check with `quillon-cli info " +
                                            label + "`");
        }
        rebooting = device.reboot();
    }
    // An unacknowledged reboot may still have happened: the new address is tried all the same.
    std::printf("%s: %s/%s written and stored, %s; waiting up to %.0f s for %s\n", label.c_str(),
                address_.c_str(), mask_.c_str(),
                rebooting ? "rebooting"
                          : "but the reboot was not acknowledged (power-cycle the scanner if it "
                            "does not come back)",
                kVerifySeconds, newLabel.c_str());
    // The wait that follows can last 30 seconds. When the output goes to a pipe or file it is
    // buffered, and without the flush the line would appear only afterwards.
    std::fflush(stdout);
    scanner.reset();  // the old connection is gone with the reboot

    // A fixed point on the steady clock, so a change of the computer's wall time neither shortens
    // nor extends the wait. The discovery below takes its time from the same deadline.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(kVerifySeconds));
    std::unique_ptr<ConnectedDevice> again = ConnectedDevice::waitFor(target, deadline);
    if (!again) {
        throw CliError(kExitFailed,
                       newLabel + ": set-ip: not verified: no answer at the new address within " +
                           std::to_string(static_cast<int>(kVerifySeconds)) +
                           " s. The scanner stored " + address_ + "/" + mask_ +
                           " and was told to reboot; it may still be starting, may have kept " +
                           oldAddress + " (try " + label + "), or may be on a network this " +
                           "computer cannot reach. Find it with `quillon-cli list`, or give this " +
                           "computer an address in " + address_ + "/" + mask_ + " and try " +
                           newLabel);
    }
    // The serial number is needed for the final line, so it is read before this connection is
    // closed.
    const std::string newSerial = again->serial();
    again.reset();

    // Discovery should list it there too, for the window and for names.
    std::vector<std::string> warnings;
    // Discovery gets what remains of the deadline, held between 2 and 5 seconds: 20 s left gives
    // 5, 3.5 s left gives 3.5, and 0.4 s or a negative rest gives 2. The command may therefore run
    // slightly past its 30 seconds.
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    const auto found = Discovery::run(std::max(2.0, std::min(left, 5.0)), warnings, false);
    bool listed = false;
    for (const FoundScanner &f : found) {
        listed = listed || f.address.host == address_;
    }
    std::printf("%s answers, serial %s: address changed\n", newLabel.c_str(),
                newSerial.empty() ? "?" : printableText(newSerial).c_str());
    // Only a warning, with discovery's own warnings appended. The scanner has already answered at
    // the new address, so the command still succeeds.
    if (!listed) {
        std::string why;
        for (const auto &w : warnings) {
            why += "; " + w;
        }
        std::fprintf(stderr,
                     "quillon-cli: %s: set-ip: discovery does not list it at the new address "
                     "yet%s\n",
                     newLabel.c_str(), why.c_str());
    }
    return kExitOk;
}
