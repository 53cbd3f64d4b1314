#pragma once

#include <string>

#include "cli/Command.h"

// `set DEVICE ENTRY VALUE`: checks the value, writes it and stores it where the scanner keeps
// such values, and says when it takes effect.
class SetCommand : public Command {
public:
    explicit SetCommand(CLI::App &program);
    int run() override;

private:
    std::string device_;
    std::string entry_;
    std::string value_;
    bool noStore_ = false;
};
