#pragma once

#include <string>

#include "cli/Command.h"

// `firmware DEVICE IMAGE`: writes a firmware image into a TAVI scanner through its bootloader,
// with the window's update procedure. Checks the image and this computer's networks before the
// scanner is touched, asks, shows the progress of every step and tells truthfully how it ended,
// reading the firmware version once the scanner is back.
class FirmwareCommand : public Command {
public:
    // How long a restarted scanner may take to answer at its address again.
    static constexpr double kReturnSeconds = 60.0;
    // DEVICE that names a scanner already waiting in its bootloader (after a failed update).
    static constexpr const char *kInBootloader = "bootloader";

    explicit FirmwareCommand(CLI::App &program);
    int run() override;

private:
    std::string device_;
    std::string image_;
    bool yes_ = false;
};
