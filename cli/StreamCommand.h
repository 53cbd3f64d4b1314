#pragma once

#include <string>

#include "cli/Command.h"

// `stream DEVICE`: streams scans and shows the stream's health live, reports a stall within
// two seconds and ends with a summary.
class StreamCommand : public Command {
public:
    // A stream without a scan for this long is reported as stalled.
    static constexpr double kStallSeconds = 2.0;

    explicit StreamCommand(CLI::App &program);
    int run() override;

private:
    std::string device_;
    double seconds_ = 0;  // 0: until Ctrl+C
    std::string record_;  // recording file, or empty
    bool noCompress_ = false;
};
