#pragma once

#include <string>

#include "cli/Command.h"

// `get DEVICE ENTRY`: prints one value.
class GetCommand : public Command {
public:
    explicit GetCommand(CLI::App &program);
    int run() override;

private:
    std::string device_;
    std::string entry_;
};
