#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/FirmwareUpdate.h"
#include "core/FirmwareUpdateObserver.h"

// The read-out of `firmware`: one line per step of the update, closed with its result. On a
// terminal the open line is rewritten in place (connection attempts; a progress bar with bytes,
// percent, rate and time left while the image is written); otherwise each line is printed once
// it is closed, so that a log holds no control characters.
class FirmwareProgress : public FirmwareUpdateObserver {
public:
    FirmwareProgress(std::FILE *out, std::string bootloader);

    void message(Level level, const std::string &text, bool append) override;
    void stageEntered(FirmwareUpdateStage stage) override;
    void connectionAttempt(int attempt, int attempts) override;
    void bytesWritten(std::uint64_t written, std::uint64_t total) override;

    // Closes the open line with what the outcome says of its step.
    void finish(FirmwareUpdate::Outcome outcome);

    bool reached(FirmwareUpdateStage stage) const { return started_ && stage_ >= stage; }
    // The procedure's last error, in the window's words (e.g. "Firmware verification failed").
    const std::string &lastError() const { return lastError_; }

    static std::string bar(std::uint64_t written, std::uint64_t total, double seconds);

private:
    using Clock = std::chrono::steady_clock;

    void open(const std::string &text);
    void draw(const std::string &text, bool force);
    void close(const std::string &result);

    std::FILE *out_;
    bool terminal_;
    std::string bootloader_;
    bool started_ = false;
    FirmwareUpdateStage stage_ = FirmwareUpdateStage::Connecting;
    std::string line_;  // the open line, empty when none
    std::string lastError_;
    std::uint64_t written_ = 0;
    Clock::time_point writeStart_{};
    Clock::time_point lastDraw_{};
};
