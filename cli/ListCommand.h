#pragma once

#include "cli/Command.h"

// `list`: discovers scanners of both families for a while and prints one row per scanner.
class ListCommand : public Command {
public:
    explicit ListCommand(CLI::App &program);
    int run() override;

private:
    double seconds_ = 3.0;
    bool json_ = false;
};
