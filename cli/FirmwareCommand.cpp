/*
 * Takes a firmware image from a file into a TAVI scanner and reports how sure the result is. Local
 * checks come first, then the connection and the question, then the restart into the bootloader,
 * after which FirmwareUpdate does the transfer while FirmwareProgress prints it and remembers the
 * stage reached and the last error. The outcome and that stage choose the message and the exit
 * code. When the scanner was reached by address, its version read before and after the update
 * settles an unacknowledged commit.
 */
#include "cli/FirmwareCommand.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/CliError.h"
#include "cli/Confirmation.h"
#include "cli/ConnectedDevice.h"
#include "cli/FirmwareImage.h"
#include "cli/FirmwareProgress.h"
#include "core/BootloaderEndpoint.h"
#include "core/BootloaderRoute.h"
#include "core/FirmwareUpdate.h"
#include "core/PrintableText.h"
#include "core/TaviRequests.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/device/SettingEntries.h"

namespace {

// Shared between the signal handler, which sets it, and the running update, which is given its
// address. It is atomic because the handler can interrupt the program at any point.
std::atomic<bool> g_stop{false};

// The first Ctrl+C stops the update at the next piece (or connection attempt) and says where
// the scanner is; a second one ends the program at once.
void onSignal(int signal) {
    g_stop = true;
    // Resets just the signal that arrived: after a Ctrl+C, a first SIGTERM still comes here and
    // merely sets the flag again.
    std::signal(signal, SIG_DFL);
}

// Needs a connected TAVI scanner, since tavi() is used unchecked; run() tests the family first. A
// failed query and an empty answer both become "?", which the comparison at the end of run()
// treats as unknown.
std::string firmwareVersion(ConnectedDevice &scanner) {
    std::string version;
    if (scanner.tavi()->queryFirmwareVersion(version) != 0 || version.empty()) {
        return "?";
    }
    return version;
}

}  // namespace

FirmwareCommand::FirmwareCommand(CLI::App &program) {
    app_ = program.add_subcommand("firmware", "Write a firmware image into a TAVI scanner");
    app_->add_option("DEVICE", device_,
                     "The TAVI scanner (see `info --help`), or `bootloader` for one that already "
                     "waits in its bootloader after a failed update")
        ->required();
    app_->add_option("IMAGE", image_, "The firmware image, a .bin file")->required();
    app_->add_flag("-y,--yes", yes_, "Do not ask for confirmation");
    app_->footer(R"(
Before the scanner is touched, the image must exist and be readable (its size and MD5 digest
are printed), and this computer must have an interface on the network of 192.168.10.161: the
address at which every TAVI scanner's bootloader answers (TCP port 2105). After a confirmation
the scanner restarts into its bootloader, and the image is written in 512-byte pieces (a
progress bar on a terminal), checked by its MD5 digest on the scanner, committed, and the
scanner restarts into it. quillon-cli then waits up to 60 s for the scanner to answer at its
address and prints its firmware version before and after.

If a step fails, nothing is committed: the scanner keeps its firmware and waits in its
bootloader; `quillon-cli firmware bootloader IMAGE` tries again. If the scanner does not
acknowledge the commit, it is restarted all the same and only its firmware version tells
whether the image is in place: the exit code is 0 only when it is known to be. Ctrl+C stops
the update at the next piece as long as the image is not yet verified (nothing is committed,
the scanner waits in its bootloader); a second Ctrl+C ends the program at once.

Examples:
  quillon-cli firmware tavi://192.168.10.20 tavi-0500.bin
  quillon-cli firmware bootloader tavi-0500.bin --yes)");
}

int FirmwareCommand::run() {
    // The same endpoint serves the route check, the update and the texts, so the address printed
    // is the one that is contacted.
    const BootloaderEndpoint endpoint;
    const std::string bootloader =
        endpoint.address + ":" + std::to_string(static_cast<unsigned>(endpoint.port));

    // Everything that can be checked here is, before the scanner is touched.
    const FirmwareImage image = FirmwareImage::check(image_);
    std::printf("image    %s, %llu bytes, MD5 %s\n", image_.c_str(),
                static_cast<unsigned long long>(image.size), image.md5.c_str());
    // Without a route, a scanner sent into its bootloader would be left waiting where this
    // computer cannot reach it, so this has to be known before the restart is requested.
    const BootloaderRoute route = BootloaderRoute::find(endpoint, hostNetworks());
    if (!route.reachable) {
        throw CliError(kExitUnreachable,
                       "firmware: this computer has no interface on the bootloader's network: " +
                           route.problem + "; nothing was sent to the scanner");
    }
    std::printf("network  %s reaches the bootloader at %s\n",
                describeNetwork(route.network).c_str(), bootloader.c_str());

    // The exact word "bootloader" selects this path, so a scanner with that name cannot be picked
    // by it. On this path `scanner` stays null and `address` is not filled in.
    const bool inBootloader = device_ == kInBootloader;
    std::unique_ptr<ConnectedDevice> scanner;
    DeviceAddress address;  // where the scanner answers again after the update
    std::string label = "bootloader " + bootloader;
    std::string before = "?";
    std::string question = "Write " + image_ + " into the scanner that waits in its bootloader?";
    if (!inBootloader) {
        scanner = ConnectedDevice::connect(device_);
        address = scanner->address();
        label = scanner->label();
        // Has to precede the calls below that use tavi(), which are meant for this family only.
        if (scanner->family() != Tavi) {
            throw CliError(kExitUsage, label +
                                           ": firmware: only TAVI scanners take firmware "
                                           "from here");
        }
        std::string model = scanner->model();
        std::string serial = scanner->serial();
        // These strings come from the scanner and go to the terminal, hence printableText. An
        // empty model or serial number is shown as "?".
        model = model.empty() ? "?" : printableText(model);
        serial = serial.empty() ? "?" : printableText(serial);
        before = printableText(firmwareVersion(*scanner));
        std::printf("scanner  %s, %s, serial %s, firmware %s\n", label.c_str(), model.c_str(),
                    serial.c_str(), before.c_str());
        question = "Write " + image_ + " into " + label + " (serial " + serial + ", firmware " +
                   before + ")? It restarts twice; do not power it off meanwhile.";
    }
    // Pushes out the image, network and scanner lines before the question, so that the user
    // decides with them in view even if standard output is buffered.
    std::fflush(stdout);
    // With --yes the question is skipped altogether. Declining ends with exit code 1, so a script
    // does not take it for a finished update.
    if (!yes_ && !confirmed(label + ": firmware", question)) {
        std::fprintf(stderr, "Nothing was sent to the scanner.\n");
        return kExitFailed;
    }

    // From here on an interruption is reported with the scanner's state.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Null when the scanner already waits in its bootloader; there is then nothing to restart and
    // the update starts by connecting.
    if (scanner) {
        const bool sent = tavi_requests::sendRebootToBootloader(*scanner->tavi());
        // `address` and `label` were copied earlier and stay usable after the connection is gone.
        // The result of the request is looked at only afterwards, so the connection is released on
        // both paths.
        scanner.reset();  // the connection ends with the restart
        if (!sent) {
            throw CliError(kExitFailed, label +
                                            ": firmware: the connection was lost before the "
                                            "scanner could be sent into its bootloader; nothing "
                                            "was written; try again");
        }
        std::printf("restart  %s into its bootloader: requested\n", label.c_str());
        std::fflush(stdout);
    }

    // Declared before the update that reports to it, so it is destroyed after it. It is also read
    // after the run, for the stage reached and the last error.
    FirmwareProgress progress(stdout, bootloader);
    FirmwareUpdate update(endpoint, progress);
    update.setStopFlag(&g_stop);
    const FirmwareUpdate::Outcome outcome = update.run(std::filesystem::u8path(image_));
    // Ends the progress line still open, so that the messages below start on a line of their own.
    progress.finish(outcome);

    // From here Ctrl+C ends the program at once again. The wait for the scanner's return does not
    // look at g_stop, so with the handler left in place a first Ctrl+C would have no effect there.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);

    const std::string retry = "`quillon-cli firmware bootloader " + image_ + "`";
    if (outcome == FirmwareUpdate::Outcome::Stopped) {
        // Reaching the Beginning stage means the connecting step is over, so the bootloader has
        // answered. Before that, the scanner may still be restarting, and the text says no more
        // than that.
        throw CliError(kExitFailed,
                       label +
                           ": firmware: stopped; nothing was committed: the scanner keeps its "
                           "firmware and " +
                           (progress.reached(FirmwareUpdateStage::Beginning)
                                ? "waits in its bootloader at " + bootloader
                                : "is on its way into its bootloader (or already there)") +
                           "; finish with " + retry);
    }
    if (outcome == FirmwareUpdate::Outcome::Failed) {
        // Failing before Beginning means the connection was never made, so the advice is about
        // cable and address. A later failure had a working connection, and the scanner is reported
        // as waiting in its bootloader.
        if (!progress.reached(FirmwareUpdateStage::Beginning)) {
            throw CliError(kExitFailed,
                           label + ": firmware: " + progress.lastError() +
                               ": no bootloader "
                               "answered at " +
                               bootloader +
                               (inBootloader ? "" : " after the scanner was told to go there") +
                               "; nothing was written. Check the cable and this computer's "
                               "address, then try again with " +
                               retry);
        }
        throw CliError(kExitFailed, label + ": firmware: " + progress.lastError() +
                                        "; nothing was committed: the scanner keeps its "
                                        "firmware and waits in its bootloader at " +
                                        bootloader + "; try again with " + retry);
    }
    if (outcome == FirmwareUpdate::Outcome::CommitUnansweredNotRestarted) {
        // No wait follows here: the scanner was not told to restart, so reading its version has to
        // be left to the user after a power cycle.
        throw CliError(kExitFailed,
                       label +
                           ": firmware: not confirmed: the scanner did not acknowledge the "
                           "commit and could not be told to restart. Power-cycle it, then "
                           "check its firmware version" +
                           (inBootloader ? ""
                                         : " (`quillon-cli get " + label + " " +
                                               tavi_sdk::entry::kFirmwareVersion + "`)"));
    }
    // Stopped, Failed and CommitUnansweredNotRestarted have thrown by now. What remains is Updated
    // or CommitUnanswered, so false here means that the commit got no answer but the restart was
    // requested.
    const bool acknowledged = outcome == FirmwareUpdate::Outcome::Updated;
    // The scanner's normal address is not known on this path, so there is nothing to wait for and
    // no version to compare. The acknowledgement alone decides between exit codes 0 and 1.
    if (inBootloader) {
        if (!acknowledged) {
            throw CliError(kExitFailed,
                           label +
                               ": firmware: not confirmed: the scanner did not acknowledge "
                               "the commit; it was restarted: check its firmware version "
                               "once it is back (`quillon-cli list`)");
        }
        std::printf(
            "firmware written, verified and committed; the scanner restarts "
            "(`quillon-cli list` finds it)\n");
        return kExitOk;
    }

    std::printf(
        "%s, restarting; waiting up to %.0f s for %s\n",
        acknowledged ? "firmware written, verified and committed" : "commit not acknowledged",
        kReturnSeconds, label.c_str());
    std::fflush(stdout);
    // The 60.0 s are a floating-point duration, which does not convert implicitly to the clock's
    // integer ticks; the cast makes the sum a time_point that waitFor accepts.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(kReturnSeconds));
    // Uses the address the scanner had before the update, even if the user gave a name, because
    // waitFor does not take names.
    std::unique_ptr<ConnectedDevice> back = ConnectedDevice::waitFor(address, deadline);
    if (!back) {
        const std::string check = "check its firmware version with `quillon-cli get " + label +
                                  " " + tavi_sdk::entry::kFirmwareVersion + "`";
        // An acknowledged commit is enough for success, so a scanner that is slow to return gives
        // a note on standard error and exit code 0. Without the acknowledgement nothing shows that
        // the image is in place, and the same silence is an error.
        if (acknowledged) {
            std::fprintf(stderr,
                         "quillon-cli: %s: firmware: the update was committed, but the scanner "
                         "has not answered within %.0f s of its restart; find it with "
                         "`quillon-cli list`, then %s\n",
                         label.c_str(), kReturnSeconds, check.c_str());
            return kExitOk;
        }
        throw CliError(kExitFailed, label +
                                        ": firmware: not confirmed: the scanner did not "
                                        "acknowledge the commit and has not answered within " +
                                        std::to_string(static_cast<int>(kReturnSeconds)) +
                                        " s of its restart; find it with `quillon-cli list`, "
                                        "then " +
                                        check);
    }
    const std::string after = printableText(firmwareVersion(*back));
    if (acknowledged) {
        std::printf("%s answers, firmware %s -> %s: updated\n", label.c_str(), before.c_str(),
                    after.c_str());
        return kExitOk;
    }
    // Reached only when the commit went unanswered. If the version was 0400 and is now 0500, the
    // change shows that the new image runs, which makes this a success. A "?" means the version
    // could not be read and shows nothing.
    if (after != before && after != "?") {
        std::printf(
            "%s answers, firmware %s -> %s: updated (the commit went unanswered, but "
            "the new firmware runs)\n",
            label.c_str(), before.c_str(), after.c_str());
        return kExitOk;
    }
    // An unchanged version cannot tell a lost commit from an image that carries the same version,
    // so the result stays unconfirmed and the exit code is 1.
    throw CliError(kExitFailed, label +
                                    ": firmware: not confirmed: the scanner did not "
                                    "acknowledge the commit and runs firmware " +
                                    after +
                                    " as before; the image may not be in place (or "
                                    "carries the same version); try again with " +
                                    "`quillon-cli firmware " + label + " " + image_ + "`");
}
