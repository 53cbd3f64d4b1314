#pragma once

#include <cstdint>
#include <string>

#include "core/FirmwareUpdateStage.h"

// What a firmware update reports while it runs. Every call comes from the thread that runs
// the update, in the order of the procedure; none may throw.
class FirmwareUpdateObserver {
public:
    enum class Level { Info, Error };

    virtual ~FirmwareUpdateObserver() = default;

    // A line of the update log, or (`append`) a fragment that continues the last line: one "."
    // per connection attempt and per piece written, "done" when a step has succeeded.
    virtual void message(Level level, const std::string &text, bool append) = 0;
    // The update has entered `stage`; the stage before it succeeded. An unanswered commit
    // reboots the scanner without entering Rebooting.
    virtual void stageEntered(FirmwareUpdateStage stage) { (void)stage; }
    // Connection attempt `attempt` (from 1) of `attempts` starts.
    virtual void connectionAttempt(int attempt, int attempts) {
        (void)attempt;
        (void)attempts;
    }
    // The bootloader has accepted `written` of the image's `total` bytes.
    virtual void bytesWritten(std::uint64_t written, std::uint64_t total) {
        (void)written;
        (void)total;
    }
};
