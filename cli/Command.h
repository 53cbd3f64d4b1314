#pragma once

#include <cmath>
#include <string>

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

// A number option that must be finite: CLI::Range lets "nan" through (every comparison with
// NaN is false), and a time of NaN seconds would never pass. Check it before the range.
inline CLI::Validator finiteNumber() {
    return CLI::Validator(
        [](std::string &text) -> std::string {
            double value = 0;
            return CLI::detail::lexical_cast(text, value) && std::isfinite(value)
                       ? std::string()
                       : "\"" + text + "\" is not a finite number";
        },
        "FINITE");
}
