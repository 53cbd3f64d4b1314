#pragma once

#include <memory>
#include <string>

#include "cli/Command.h"
#include "core/GenericDevice.h"

class ConnectedDevice;
class StreamRecording;

// `stream DEVICE`: streams scans and shows the stream's health live, reports a stall (the
// device wrapper's stall rule) with whether the scanner still answers, and ends with a summary.
class StreamCommand : public Command {
public:
    // A stream without a scan for this long is reported as stalled (and reconnects).
    static constexpr double kStallSeconds = GenericDevice::kStallMs / 1000.0;

    explicit StreamCommand(CLI::App &program);
    int run() override;

private:
    std::unique_ptr<StreamRecording> openRecording(ConnectedDevice &scanner) const;

    std::string device_;
    double seconds_ = 0;  // 0: until Ctrl+C
    std::string record_;  // recording file, or empty
    bool noCompress_ = false;
};
