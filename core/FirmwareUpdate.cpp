/*
 * Runs a firmware update as one blocking sequence: connect to the bootloader, send the image while
 * hashing it, then verify, commit and reboot. run wraps runOrThrow and turns exceptions into a
 * failed outcome. Each step starts only after the one before it succeeded, and the observer hears
 * of the stage before its work begins. The bootloader object carries the connection through all
 * steps, and the stop flag is polled up to the end of writing.
 */
#include "core/FirmwareUpdate.h"

#include <chrono>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "core/Md5.h"
#include "core/TaviRequests.h"
#include "sdk/tavi/ResultCode.h"
#include "sdk/tavi/device/Bootloader.h"
#include "sdk/tavi/transport/NetworkLocation.h"

namespace {

using Clock = std::chrono::steady_clock;

// Opens the bootloader's session: the scanner may still be rebooting, so it is tried again
// until the attempts run out.
bool connect(tavi_sdk::Bootloader &bootloader, const BootloaderEndpoint &endpoint,
             FirmwareUpdateObserver &observer, const std::function<bool()> &stopped) {
    bootloader.setTimeout(endpoint.connectTimeoutMs);
    const int attempts = FirmwareUpdate::kConnectAttempts;
    for (int attempt = 0; attempt < attempts && !stopped(); ++attempt) {
        observer.connectionAttempt(attempt + 1, attempts);
        observer.message(FirmwareUpdateObserver::Level::Info, ".", true);
        const Clock::time_point started = Clock::now();
        try {
            // Leaves the loop without the wait below, so that a scanner which is already up costs
            // no extra time.
            if (bootloader.open() == tavi_sdk::RESULT_OK) {
                break;
            }
        } catch (const std::exception &) {
            // A socket that cannot be made counts as a failed attempt.
        }
        // A refused connection comes back at once: each attempt takes its full time-out, so
        // that the attempts together span the whole boot.
        const Clock::time_point next =
            started + std::chrono::milliseconds(endpoint.connectTimeoutMs);
        // No wait follows the last attempt. With the default 1000 ms and sixteen attempts there
        // are fifteen waits, so the last attempt starts at least 15 s after the first. The wait
        // counts from the attempt's start, so one that used up its time-out is followed at once by
        // the next.
        if (attempt + 1 < attempts) {
            std::this_thread::sleep_until(next);
        }
    }
    // The loop ends by success, by a stop or by running out of attempts; the session's own state
    // tells success from the other two.
    return bootloader.isOpened();
}

}  // namespace

FirmwareUpdate::FirmwareUpdate(const BootloaderEndpoint &endpoint, FirmwareUpdateObserver &observer)
    : endpoint_(endpoint), observer_(observer) {}

void FirmwareUpdate::info(const std::string &text, bool append) {
    observer_.message(FirmwareUpdateObserver::Level::Info, text, append);
}

void FirmwareUpdate::error(const std::string &text) {
    observer_.message(FirmwareUpdateObserver::Level::Error, text, false);
}

// The outer net for exceptions that the inner handlers in connect and around the writing do not
// take, such as one thrown while verifying or committing.
FirmwareUpdate::Outcome FirmwareUpdate::run(const std::filesystem::path &image) {
    try {
        return runOrThrow(image);
    } catch (const std::exception &e) {
        error(std::string("Firmware update aborted: ") + e.what());
        return Outcome::Failed;
    }
}

FirmwareUpdate::Outcome FirmwareUpdate::runOrThrow(const std::filesystem::path &image) {
    tavi_sdk::NetworkLocation location;  // a malformed address reaches nobody
    tavi_sdk::NetworkLocation::fromString(endpoint_.address, endpoint_.port, location);
    auto bootloader = std::make_unique<tavi_sdk::Bootloader>(location);

    observer_.stageEntered(FirmwareUpdateStage::Connecting);
    info("Contacting bootloader (" + endpoint_.address + ")");
    const auto stopRequested = [this] { return stopped(); };
    if (!connect(*bootloader, endpoint_, observer_, stopRequested)) {
        // connect returns false for a stop as well as for a failure, so the flag is read again to
        // choose the outcome.
        if (stopped()) {
            error("Firmware update stopped before the bootloader answered");
            return Outcome::Stopped;
        }
        error("Failed to connect to bootloader. Please check your network setup");
        return Outcome::Failed;
    }
    info("done", true);

    // Opened before beginUpdate, so an unreadable image ends the run while the bootloader has been
    // asked for nothing yet.
    std::ifstream file(image, std::ios::binary);
    if (!file) {
        error("Unable to open " + image.u8string());
        return Outcome::Failed;
    }
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(image, sizeError);
    // The size serves the progress report only; the loop below reads to the end of the file
    // whatever it says. A size that cannot be read becomes 0.
    const std::uint64_t total = sizeError ? 0 : static_cast<std::uint64_t>(size);

    Md5 hash;
    // Replaces the short connection time-out, since the requests from here on may take up to 5000
    // ms each.
    bootloader->setTimeout(kUpdateTimeoutMs);
    observer_.stageEntered(FirmwareUpdateStage::Beginning);
    info("Preparing device for firmware update...");

    // Stays false until beginUpdate succeeds and falls back to false on any later error, so one
    // test after the block covers every way the transfer can fail.
    bool written = false;
    try {
        if (bootloader->beginUpdate() == tavi_sdk::RESULT_OK) {
            info("done", true);
            observer_.stageEntered(FirmwareUpdateStage::Writing);
            info("Writing firmware to device");
            observer_.bytesWritten(0, total);
            written = true;
            std::uint64_t sent = 0;
            char piece[kPieceSize];
            while (written && !stopped()) {
                file.read(piece, kPieceSize);
                // The last piece may be short: a 1300-byte image is read as 512, 512 and 276
                // bytes, then 0, which ends the loop with `written` still true. Reaching the end
                // sets the stream's fail bit as well, so the count and bad() are tested, not the
                // stream itself.
                const std::streamsize length = file.gcount();
                if (file.bad()) {
                    written = false;  // a read error is not the end of the image
                    break;
                }
                if (length <= 0) {
                    break;
                }
                if (bootloader->writeData(piece, static_cast<int>(length)) != tavi_sdk::RESULT_OK) {
                    written = false;
                    break;
                }
                // Hashed only after the bootloader accepted the piece and in the order sent, so
                // the digest covers exactly the bytes it took.
                hash.update(reinterpret_cast<const std::uint8_t *>(piece),
                            static_cast<std::size_t>(length));
                sent += static_cast<std::uint64_t>(length);
                info(".", true);
                // The total never falls below what was sent: with an unknown size of 0, the first
                // full piece is reported as 512 of 512.
                observer_.bytesWritten(sent, total < sent ? sent : total);
            }
            // A write error wins over a stop raised at the same time. A stop after the last piece
            // still counts here, before endUpdate is sent.
            if (written && stopped()) {
                error("Firmware update stopped while writing");
                return Outcome::Stopped;
            }
            if (written) {
                observer_.stageEntered(FirmwareUpdateStage::Ending);
                written = bootloader->endUpdate() == tavi_sdk::RESULT_OK;
            }
        }
    } catch (const std::exception &) {
        // Handled here so that an exception during the transfer gets the same message as a refused
        // piece.
        written = false;
    }
    if (!written) {
        error("Failed to write firmware data to device");
        return Outcome::Failed;
    }

    observer_.stageEntered(FirmwareUpdateStage::Verifying);
    const auto digest = hash.finish();
    bool matches = false;
    // Both are needed: the request must succeed and the bootloader must report a match. `matches`
    // is looked at only after a successful request.
    if (bootloader->verifyHash(digest.data(), matches) != tavi_sdk::RESULT_OK || !matches) {
        error("Firmware verification failed");
        return Outcome::Failed;
    }

    // A commit the bootloader refused leaves the old firmware in place: the scanner stays in
    // its bootloader, so that the operator can try again.
    observer_.stageEntered(FirmwareUpdateStage::Committing);
    // The result splits three ways: a time-out leaves the state unknown, another error means
    // refused, and only RESULT_OK goes on to the normal reboot.
    const int committed = bootloader->commitUpdate();
    if (committed == tavi_sdk::RESULT_TIMED_OUT) {
        // No answer: the image may or may not be in place. The scanner is restarted all the
        // same, and only its firmware version after the restart tells.
        if (tavi_requests::sendReboot(*bootloader)) {
            error(
                "The device did not acknowledge the firmware commit. It was restarted; check its "
                "firmware version after the restart");
            return Outcome::CommitUnanswered;
        }
        error(
            "The device did not acknowledge the firmware commit and could not be restarted. "
            "Restart it and check its firmware version");
        return Outcome::CommitUnansweredNotRestarted;
    }
    if (committed != tavi_sdk::RESULT_OK) {
        error("Failed to commit firmware update");
        return Outcome::Failed;
    }
    observer_.stageEntered(FirmwareUpdateStage::Rebooting);
    // The commit has already succeeded, so the outcome no longer depends on this request.
    bootloader->reboot();
    info("Firmware updated successfully");
    return Outcome::Updated;
}
