#pragma once

#include <string>

#include "cli/Command.h"

// `summary FILE`: what a recording holds: scanner, LaserScan topics, scan count, duration,
// rate, dropped scans, outages, and whether it was closed or cut short.
class SummaryCommand : public Command {
public:
    explicit SummaryCommand(CLI::App &program);
    int run() override;

private:
    std::string file_;
    std::string topic_;
};
