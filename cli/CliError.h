#pragma once

#include <stdexcept>
#include <string>

#include "cli/ExitCode.h"

// A failure that ends the command: one line for standard error (which scanner, which
// operation, what went wrong and what to try) and the exit code.
class CliError : public std::runtime_error {
public:
    CliError(int exitCode, const std::string &message)
        : std::runtime_error(message), exitCode_(exitCode) {}
    int exitCode() const { return exitCode_; }

private:
    int exitCode_;
};
