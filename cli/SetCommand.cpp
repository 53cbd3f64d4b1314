/*
 * Changes one named setting on a scanner and reports the result in one line. The constructor
 * registers the options with the command-line parser, which fills the members that run() then
 * reads. run() checks the entry and value, connects, compares the firmware where the entry asks
 * for a minimum, reads the old value, writes the new one and stores it if the entry has a separate
 * store step. Failures it detects leave as CliError, with a usage code for bad input and a failure
 * code for what the scanner refused.
 */
#include "cli/SetCommand.h"

#include <iostream>

#include "cli/CliError.h"
#include "cli/ConnectedDevice.h"
#include "cli/EntryNames.h"
#include "cli/Setting.h"
#include "core/PrintableText.h"
#include "core/settings/SettingCatalogue.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/device/SettingEntries.h"

namespace {

std::string failure(const ConnectedDevice &scanner, int result) {
    return scanner.describeResult(result);
}

}  // namespace

SetCommand::SetCommand(CLI::App &program) {
    app_ = program.add_subcommand("set", "Change one setting of a scanner");
    app_->add_option("DEVICE", device_, "The scanner (see `info --help`)")->required();
    app_->add_option("ENTRY", entry_, "The entry, named as below")->required();
    app_->add_option("VALUE", value_, "The new value")->required();
    app_->add_flag("--no-store", noStore_,
                   "Change the running value only; the scanner forgets it when it reboots");
    // The examples take their entry names from the same constants that the setting bindings use as
    // keys, so a renamed entry also changes here.
    app_->footer("\n" + entryNamesHelp() + R"(
The value is checked before anything is sent. A TAVI setting is then stored ("settings/persist")
unless marked "not stored" or --no-store is given, and the line printed says when it takes
effect: at once, or after the scanner reboots (quillon-cli does not reboot it). ORVA-20 network
fields are stored by the scanner itself and apply after a reboot; the calibration offset
applies at once and is stored unless --no-store is given.

Examples:
  quillon-cli set tavi://192.168.10.20 )" +
                 std::string(tavi_sdk::entry::kShadowFilterStrength) +
                 " 40\n  quillon-cli set tavi://192.168.10.20 " + tavi_sdk::entry::kOobEnabled +
                 " true\n  quillon-cli set orva20://192.168.10.30 " + legacy_entry::kPeerAddress +
                 " 192.168.10.5");
}

int SetCommand::run() {
    DeviceFamily family = Tavi;
    std::string reason;
    Setting::Value value;
    std::string typed;
    // When the device text alone tells the family, a wrong name or value ends here without a
    // connection. Otherwise this block is skipped and the checks after connecting are the first
    // ones.
    if (familyOf(device_, family, typed)) {
        // Name and value are checked before any packet is sent.
        const Setting &setting = settingOrThrow(family, entry_, typed);
        if (!setting.parse(value_, value, reason)) {
            throw CliError(kExitUsage, typed + ": set: " + reason);
        }
    }
    std::unique_ptr<ConnectedDevice> scanner = ConnectedDevice::connect(device_);
    const std::string label = scanner->label();
    // Looked up and parsed again with the family the connected scanner reports, because the early
    // check may not have run. The value written below is the one parsed here.
    const Setting &setting = settingOrThrow(scanner->family(), entry_, label);
    if (!setting.parse(value_, value, reason)) {
        throw CliError(kExitUsage, label + ": set: " + reason);
    }

    // The window offers a setting only from the firmware that has it; so does `set`.
    if (!setting.minimumFirmware.empty()) {
        // The version is asked through the TAVI handle, so only entries of that family may carry a
        // minimum firmware. A failed query leaves the version empty, and the message then says "no
        // version".
        std::string firmware;
        if (scanner->tavi()->queryFirmwareVersion(firmware) != tavi_sdk::RESULT_OK) {
            firmware.clear();
        }
        if (!setting.availableOn(firmware)) {
            throw CliError(kExitFailed, label + ": set " + entry_ + ": needs firmware " +
                                            setting.minimumFirmware +
                                            " or newer; the scanner reports " +
                                            (firmware.empty() ? "no version" : firmware));
        }
    }

    Setting::Value before;
    // A failed read does not stop the change; the old value is just left out of the printed line.
    const bool known = setting.get(*scanner, before) == 0;
    const int result = setting.set(*scanner, value);
    if (result != 0) {
        throw CliError(kExitFailed, label + ": set " + entry_ + " " + value_ + ": " +
                                        failure(*scanner, result) + "; it takes " +
                                        setting.allowed() + " (see `quillon-cli set --help`)");
    }
    // Starts true for entries the scanner stores as part of the write itself. --no-store has no
    // effect on those, since it only suppresses the separate persist step below.
    bool stored = setting.storedBySet;
    if (setting.persist && !noStore_) {
        // By now the running value has already changed, so a failure here must not read like a
        // refused write: the message says that the value is set but will be lost.
        const int persisted = setting.persist(*scanner);
        if (persisted != 0) {
            throw CliError(kExitFailed, label + ": set " + entry_ +
                                            ": the value is set but storing it "
                                            "failed (" +
                                            failure(*scanner, persisted) +
                                            "); it is lost when the scanner reboots; try again");
        }
        stored = true;
    }

    // For example, an old value of 30 and a new one of 40, stored and needing no reboot, read as
    // "ENTRY: 30 -> 40; stored; in effect now". A unit is added once, after the new value.
    std::string line = entry_ + ": ";
    if (known) {
        line += setting.format(before) + " -> ";
    }
    line += setting.format(value);
    if (!setting.unit.empty()) {
        line += " " + setting.unit;
    }
    line += stored ? "; stored" : "; not stored (the scanner forgets it when it reboots)";
    line += setting.needsReboot ? "; takes effect after the scanner reboots" : "; in effect now";
    std::cout << printableText(line) << "\n";
    return kExitOk;
}
