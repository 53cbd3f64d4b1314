/*
 * Runs one timed discovery and prints what it found, as a table or as a JSON array. Warnings go to
 * standard error in both forms, so standard output holds nothing but the result. Finding no
 * scanner is a normal outcome with exit code kExitOk: the table form says so in words, the JSON
 * form prints an empty array.
 */
#include "cli/ListCommand.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "cli/ExitCode.h"
#include "core/PrintableText.h"
#include "core/connections/Discovery.h"

ListCommand::ListCommand(CLI::App &program) {
    app_ = program.add_subcommand("list", "Find the scanners on this network and on USB");
    app_->add_option("-s,--seconds", seconds_, "How long to look (default 3)")
        ->check(finiteNumber())
        ->check(CLI::Range(0.5, 600.0));
    app_->add_flag("--json", json_, "Print a JSON array for scripts");
    app_->footer(R"(
Looks for TAVI scanners through DNS-SD ("_tavi._tcp", needs avahi-daemon), for ORVA-20C
scanners by a broadcast to UDP port 8200 and for ORVA-20B scanners on USB, as the window does,
then asks each for its serial number. Each scanner is listed once; its DEVICE column is what
the other commands take.

Examples:
  quillon-cli list
  quillon-cli list --seconds 10 --json)");
}

int ListCommand::run() {
    std::vector<std::string> warnings;
    const std::vector<FoundScanner> found = Discovery::run(seconds_, warnings);
    for (const std::string &warning : warnings) {
        std::cerr << "quillon-cli: list: " << printableText(warning) << "\n";
    }

    if (json_) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> out(buffer);
        out.StartArray();
        for (const FoundScanner &s : found) {
            out.StartObject();
            out.Key("family");
            out.String(s.family == Tavi ? "tavi" : "orva20");
            out.Key("model");
            out.String(s.model.c_str());
            out.Key("name");
            out.String(s.name.c_str());
            out.Key("serial");
            out.String(s.serial.c_str());
            out.Key("device");
            out.String(s.address.toString().c_str());
            // A USB scanner has a bus and a device address where a network scanner has a host and
            // a port, so the keys differ by kind. A reader should test which are present; "device"
            // is there for both.
            if (s.address.kind == DeviceAddress::Kind::Usb) {
                out.Key("bus");
                out.Uint(s.address.bus);
                out.Key("usbAddress");
                out.Uint(s.address.address);
            } else {
                out.Key("address");
                out.String(s.address.host.c_str());
                out.Key("port");
                out.Uint(s.address.port);
            }
            out.EndObject();
        }
        out.EndArray();
        std::cout << buffer.GetString() << "\n";
        return kExitOk;
    }

    if (found.empty()) {
        std::cout << "no scanner found\n";
        return kExitOk;
    }
    // Used for measuring and for printing alike, so the column widths match what is shown. An
    // empty field becomes "-", which keeps every column filled for tools that split the row on
    // spaces.
    auto text = [](const std::string &s) {
        return s.empty() ? std::string("-") : printableText(s);
    };
    // The starting widths are the lengths of the headings MODEL, NAME and SERIAL. A longest model
    // of 9 characters widens that column to 9, while one of 3 leaves it at 5.
    size_t modelWidth = 5, nameWidth = 4, serialWidth = 6;
    for (const FoundScanner &s : found) {
        modelWidth = std::max(modelWidth, text(s.model).size());
        nameWidth = std::max(nameWidth, text(s.name).size());
        serialWidth = std::max(serialWidth, text(s.serial).size());
    }
    // Each "*" in the format takes its width from an int argument, hence the casts from size_t.
    // DEVICE comes last and needs no padding.
    std::printf("%-7s  %-*s  %-*s  %-*s  %s\n", "FAMILY", static_cast<int>(modelWidth), "MODEL",
                static_cast<int>(nameWidth), "NAME", static_cast<int>(serialWidth), "SERIAL",
                "DEVICE");
    for (const FoundScanner &s : found) {
        std::printf("%-7s  %-*s  %-*s  %-*s  %s\n", s.family == Tavi ? "TAVI" : "ORVA-20",
                    static_cast<int>(modelWidth), text(s.model).c_str(),
                    static_cast<int>(nameWidth), text(s.name).c_str(),
                    static_cast<int>(serialWidth), text(s.serial).c_str(),
                    s.address.toString().c_str());
    }
    return kExitOk;
}
