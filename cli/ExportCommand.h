#pragma once

#include <cstdint>
#include <string>

#include "cli/Command.h"

// `export FILE --csv [--from N --to M]`: a recording's scans as CSV, one row per sample,
// reading and writing one scan at a time.
class ExportCommand : public Command {
public:
    explicit ExportCommand(CLI::App &program);
    int run() override;

private:
    std::string file_;
    std::string output_;
    std::string topic_;
    bool csv_ = false;
    uint64_t from_ = 0;
    uint64_t to_ = UINT64_MAX;
};
