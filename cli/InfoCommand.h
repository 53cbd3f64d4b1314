#pragma once

#include <string>

#include "cli/Command.h"

// `info DEVICE`: identity, versions and every setting the scanner reports.
class InfoCommand : public Command {
public:
    explicit InfoCommand(CLI::App &program);
    int run() override;

private:
    std::string device_;
    bool json_ = false;
};
