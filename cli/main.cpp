// quillon-cli: find, inspect, configure and stream laser scanners of both families from a
// terminal, on the same device libraries as the window.
#include <iostream>
#include <memory>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/CliError.h"
#include "cli/ExitCode.h"
#include "cli/ExportCommand.h"
#include "cli/FirmwareCommand.h"
#include "cli/GetCommand.h"
#include "cli/InfoCommand.h"
#include "cli/ListCommand.h"
#include "cli/PublishCommand.h"
#include "cli/SetCommand.h"
#include "cli/SetIpCommand.h"
#include "cli/StreamCommand.h"
#include "cli/SummaryCommand.h"
#include "core/PrintableText.h"

// Builds the parser, lets each command register itself on it, parses once, then runs the command
// that was chosen. Errors of both phases end here as one line on standard error and an exit code.
int main(int argc, char **argv) {
    CLI::App app(
        "quillon-cli: find, inspect, configure, stream and record TAVI and ORVA-20 "
        "laser scanners from a terminal, and update TAVI firmware.",
        "quillon-cli");
    // Exactly one subcommand: none, or a second one, makes the parse throw.
    app.require_subcommand(1);
    app.footer(R"(
DEVICE is one of:
  tavi://HOST[:PORT]   a TAVI scanner (port 2104 unless given)
  orva20://HOST        an ORVA-20C scanner on the LAN (requests to UDP port 8200)
  usb://BUS:ADDR       an ORVA-20B scanner on USB, e.g. usb://001:005
  NAME or SERIAL       as `list` prints them, found by a short discovery
An address needs no discovery: use it where DNS-SD or broadcasts do not cross the network.

Exit codes:
  0  ok
  1  the operation failed (refused, no answer, connection lost)
  2  usage error (unknown command or entry, bad value)
  3  scanner not found or not reachable
A failure prints one line on standard error: the scanner, the operation, what went wrong and
what to try.

Examples:
  quillon-cli list
  quillon-cli info tavi://192.168.10.20
  quillon-cli get tavi://192.168.10.20 scan.frequency
  quillon-cli set orva20://192.168.10.30 calibration.offset 240
  quillon-cli stream TAVI-S1 --seconds 30
  quillon-cli stream tavi://192.168.10.20 --record hall.mcap
  quillon-cli summary hall.mcap
  quillon-cli publish tavi://192.168.10.20 --topic /scan --frame-id base_laser
  quillon-cli export hall.mcap --csv > hall.csv
  quillon-cli set-ip tavi://192.168.10.20 192.168.10.42 255.255.255.0
  quillon-cli firmware tavi://192.168.10.20 tavi-0500.bin

`quillon-cli COMMAND --help` explains each command.)");

    // Created before the parse, which writes into the commands' own members. Each is held by
    // pointer so that its address stays fixed while the vector grows, and the vector is declared
    // after app so that the commands are destroyed first.
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(std::make_unique<ListCommand>(app));
    commands.push_back(std::make_unique<InfoCommand>(app));
    commands.push_back(std::make_unique<GetCommand>(app));
    commands.push_back(std::make_unique<SetCommand>(app));
    commands.push_back(std::make_unique<StreamCommand>(app));
    commands.push_back(std::make_unique<SummaryCommand>(app));
    commands.push_back(std::make_unique<PublishCommand>(app));
    commands.push_back(std::make_unique<ExportCommand>(app));
    commands.push_back(std::make_unique<SetIpCommand>(app));
    commands.push_back(std::make_unique<FirmwareCommand>(app));

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        // The help exceptions derive from CLI::ParseError, so they must be caught before it;
        // otherwise `--help` would be reported as a usage error. exit() prints the help text and
        // returns the code for success.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        // CLI11 has exit codes of its own; they are replaced by the single usage code that the
        // footer promises.
        std::cerr << "quillon-cli: " << printableText(e.what()) << "; see `quillon-cli --help`\n";
        return kExitUsage;
    }

    try {
        // At most one command can be chosen, so the first match decides and its return value
        // becomes the exit code.
        for (const auto &command : commands) {
            if (command->chosen()) {
                return command->run();
            }
        }
    } catch (const CliError &e) {
        // Flushed first, so that whatever the command had printed comes before the error line. The
        // exception brings its own exit code.
        std::cout.flush();
        std::cerr << "quillon-cli: " << printableText(e.what()) << "\n";
        return e.exitCode();
    } catch (const std::exception &e) {
        // Other exceptions, from a library for instance, become an ordinary failure instead of
        // terminating the program.
        std::cerr << "quillon-cli: " << printableText(e.what()) << "\n";
        return kExitFailed;
    }
    // Reached only when no command reports itself as chosen.
    return kExitUsage;
}
