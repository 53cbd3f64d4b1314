#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "core/ScanHealth.h"

// The live read-out of `stream`: on a terminal one line rewritten in place at most twice a
// second; otherwise one plain line a second. Events (a stall, a recovery) are printed on lines
// of their own above it.
class StatusLine {
public:
    StatusLine(std::FILE *out, bool packets, bool timestamps);

    // Whether update() at `now` prints the read-out: its interval has passed since the last one.
    bool due(ScanHealth::Clock::time_point now) const;
    // Prints the read-out when it is due.
    void update(const ScanHealth::Snapshot &snapshot, ScanHealth::Clock::time_point now);
    void event(const std::string &line);
    // An event for another stream (standard error): the read-out makes room for it.
    void event(std::FILE *to, const std::string &line);
    // Ends the line in place, if any.
    void finish();

    std::string format(const ScanHealth::Snapshot &s) const;

private:
    std::FILE *out_;
    bool terminal_;
    bool packets_;
    bool timestamps_;
    bool drawn_ = false;
    ScanHealth::Clock::time_point lastPrint_{};
};
