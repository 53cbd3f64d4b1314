/*
 * Reads one setting from one scanner and prints its formatted value alone on standard output, so a
 * script can take the line as it is. The entry name is checked against the catalogue first, then a
 * connection is made and the same catalogue entry does the reading. A failed read ends in CliError
 * and prints no value.
 */
#include "cli/GetCommand.h"

#include <iostream>

#include "cli/CliError.h"
#include "cli/ConnectedDevice.h"
#include "cli/EntryNames.h"
#include "cli/Setting.h"
#include "core/PrintableText.h"
#include "core/settings/SettingCatalogue.h"
#include "sdk/tavi/device/SettingEntries.h"

GetCommand::GetCommand(CLI::App &program) {
    app_ = program.add_subcommand("get", "Print one setting or reading of a scanner");
    app_->add_option("DEVICE", device_, "The scanner (see `info --help`)")->required();
    app_->add_option("ENTRY", entry_, "The entry, named as below")->required();
    app_->footer("\n" + entryNamesHelp() + R"(
Prints the value alone (addresses dotted, booleans true/false), for scripts.

Examples:
  quillon-cli get tavi://192.168.10.20 )" +
                 std::string(tavi_sdk::entry::kScanFrequency) +
                 "\n  quillon-cli get orva20://192.168.10.30 " + legacy_entry::kPeerAddress);
}

int GetCommand::run() {
    DeviceFamily family = Tavi;
    std::string label;
    if (familyOf(device_, family, label)) {
        settingOrThrow(family, entry_, label);  // a wrong name needs no network
    }
    std::unique_ptr<ConnectedDevice> scanner = ConnectedDevice::connect(device_);
    // Looked up again because the family is certain only once connected: when familyOf cannot tell
    // it from the text, the check above was skipped and this is the first one.
    const Setting &setting = settingOrThrow(scanner->family(), entry_, scanner->label());
    Setting::Value value;
    const int result = setting.get(*scanner, value);
    if (result != 0) {
        throw CliError(kExitFailed,
                       scanner->label() + ": get " + entry_ + ": " +
                           scanner->describeResult(result) +
                           "; try again, or see `quillon-cli info` for what it reports");
    }
    std::cout << printableText(setting.format(value)) << "\n";
    return kExitOk;
}
