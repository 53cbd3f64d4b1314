#pragma once

#include <string>

#include "cli/Command.h"

// `set-ip DEVICE ADDRESS MASK`: checks the new address against this computer's networks, then
// writes, stores and reboots, and verifies that the scanner answers at the new address (and
// that discovery lists it there) within 30 s; on failure it says where the scanner may be.
class SetIpCommand : public Command {
public:
    static constexpr double kVerifySeconds = 30.0;

    explicit SetIpCommand(CLI::App &program);
    int run() override;

private:
    std::string device_;
    std::string address_;
    std::string mask_;
    bool yes_ = false;
    bool force_ = false;
};
