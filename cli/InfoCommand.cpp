/*
 * Asks a connected scanner for each setting in its family's catalogue, in catalogue order, and
 * shows the answers as aligned text or as one JSON object. A setting that fails does not end the
 * command: it is shown as missing and the next one is asked. The command fails only when nothing
 * at all was answered. Text rows are printed as they come, while JSON is gathered in a buffer and
 * printed at the end.
 */
#include "cli/InfoCommand.h"

#include <cstdio>
#include <iostream>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "cli/CliError.h"
#include "cli/ConnectedDevice.h"
#include "cli/Setting.h"
#include "core/PrintableText.h"

InfoCommand::InfoCommand(CLI::App &program) {
    app_ = program.add_subcommand("info", "Show a scanner's identity, versions and settings");
    app_->add_option("DEVICE", device_,
                     "tavi://HOST[:PORT], orva20://HOST, usb://BUS:ADDR, "
                     "or a name or serial number from `list`")
        ->required();
    app_->add_flag("--json", json_, "Print one JSON object for scripts");
    app_->footer(R"(
Each row is named as `get` and `set` take it. Values the scanner does not report (older
firmware) show as "--" (null in JSON).

Examples:
  quillon-cli info tavi://192.168.10.20
  quillon-cli info orva20://192.168.10.30 --json
  quillon-cli info SIM-000001)");
}

int InfoCommand::run() {
    std::unique_ptr<ConnectedDevice> scanner = ConnectedDevice::connect(device_);
    const std::vector<Setting> &settings = Setting::all(scanner->family());

    // Nothing of the buffer reaches standard output before the object is closed, so a run that
    // throws leaves a script with no half-written JSON.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> json(buffer);
    if (json_) {
        json.StartObject();
        json.Key("device");
        json.String(scanner->label().c_str());
        json.Key("family");
        json.String(scanner->family() == Tavi ? "tavi" : "orva20");
    } else {
        std::printf("%s\n", scanner->label().c_str());
    }

    size_t answered = 0;
    int lastFailure = 0;
    for (const Setting &setting : settings) {
        Setting::Value value;
        const int result = setting.get(*scanner, value);
        const bool ok = result == 0;
        answered += ok ? 1 : 0;
        // Keeps the code of the latest failure through later successes; it is used only when no
        // query succeeded.
        lastFailure = ok ? lastFailure : result;
        if (json_) {
            json.Key(setting.name.c_str());
            if (!ok) {
                json.Null();
            } else if (setting.kind == Setting::Kind::Bool) {
                json.Bool(value.flag);
            } else if (setting.kind == Setting::Kind::Int || setting.kind == Setting::Kind::Port) {
                json.Int64(value.number);
            } else if (setting.kind == Setting::Kind::Real) {
                json.Double(value.real);
            } else {
                // The remaining kinds go out as formatted strings. The unit is left out of JSON;
                // the text rows below append it, and only to a real value, never to "--".
                json.String(setting.format(value).c_str());
            }
        } else {
            std::string shown = ok ? setting.format(value) : "--";
            if (ok && !setting.unit.empty()) {
                shown += " " + setting.unit;
            }
            std::printf("  %-42s %s\n", setting.name.c_str(), printableText(shown).c_str());
        }
    }
    if (answered == 0) {
        throw CliError(kExitFailed, scanner->label() + ": info: the scanner answered no query (" +
                                        scanner->describeResult(lastFailure) +
                                        "); check that this is the right scanner and try again");
    }
    if (json_) {
        json.EndObject();
        std::cout << buffer.GetString() << "\n";
    }
    return kExitOk;
}
