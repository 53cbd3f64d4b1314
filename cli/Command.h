#pragma once

#include <CLI/CLI.hpp>

// One subcommand: registers itself and its options on the program's parser, and runs when the
// command line chose it. run() returns the exit code or throws CliError.
class Command {
public:
    virtual ~Command() = default;
    virtual int run() = 0;
    bool chosen() const { return app_ != nullptr && app_->parsed(); }

protected:
    CLI::App *app_ = nullptr;
};
