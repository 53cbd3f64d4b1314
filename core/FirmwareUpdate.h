#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

#include "core/BootloaderEndpoint.h"
#include "core/FirmwareUpdateObserver.h"

// Writes a firmware image into a newer-family scanner that waits in its bootloader: connects
// (sixteen attempts, so that a scanner still booting is waited for), sends the image in 512-byte
// pieces, has the bootloader check its MD5 digest, commits it and reboots the scanner. The
// window's firmware dialog and the command-line program both run it; it blocks the calling
// thread for the whole procedure and reports through the observer.
class FirmwareUpdate {
public:
    static const int kConnectAttempts = 16;
    static const int kUpdateTimeoutMs = 5000;
    static const int kPieceSize = 512;

    enum class Outcome {
        Updated,           // verified, committed, reboot request sent
        CommitUnanswered,  // verified; no answer to the commit; reboot request sent all the same
        CommitUnansweredNotRestarted,  // as above, but the reboot request could not be sent
        Failed,  // nothing committed: the scanner keeps its firmware (in its bootloader if reached)
        Stopped,  // the stop flag was raised before the commit: nothing committed
    };

    FirmwareUpdate(const BootloaderEndpoint &endpoint, FirmwareUpdateObserver &observer);

    // Lets another thread or a signal handler end the update early: the flag is looked at
    // before every connection attempt and every piece, never once the image is verified, so a
    // stop never leaves a commit half done.
    void setStopFlag(const std::atomic<bool> *stop) { stop_ = stop; }

    // The whole procedure. Never throws: every way out is one of the outcomes, with an Error
    // message before each that is not Updated.
    Outcome run(const std::filesystem::path &image);

private:
    Outcome runOrThrow(const std::filesystem::path &image);
    bool stopped() const { return stop_ != nullptr && stop_->load(); }
    void info(const std::string &text, bool append = false);
    void error(const std::string &text);

    BootloaderEndpoint endpoint_;
    FirmwareUpdateObserver &observer_;
    const std::atomic<bool> *stop_ = nullptr;
};
