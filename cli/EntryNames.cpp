/*
 * Answers questions about the two scanner families' entries from the table behind Setting, without
 * opening a connection. The help text and the error for an unknown entry both walk Setting::all,
 * so they name the same entries that Setting::find is asked for. A DEVICE text that carries its
 * family in its address can be matched to entries before any scanner is contacted.
 */
#include "cli/EntryNames.h"

#include <algorithm>

#include "cli/CliError.h"
#include "cli/Setting.h"
#include "core/DeviceAddress.h"

namespace {

std::string familyHelp(DeviceFamily family) {
    std::string text;
    for (const Setting &s : Setting::all(family)) {
        std::string line = "  " + s.name;
        // Pads to column 44 but keeps at least one space: a 10-character name gives 12 characters,
        // filled to 44, while a 50-character one gives 52 and grows to 53.
        line.resize(std::max<size_t>(line.size() + 1, 44), ' ');
        if (!s.set) {
            line += "read only";
        } else {
            line += s.allowed();
            if (!s.unit.empty()) {
                line += " " + s.unit;
            }
            line += s.needsReboot ? "; after a reboot" : "; at once";
            if (!s.persist && !s.storedBySet) {
                line += ", not stored";
            }
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace

std::string entryNamesHelp() {
    return "TAVI entries (tavi://):\n" + familyHelp(Tavi) +
           "ORVA-20 entries (orva20://, usb://):\n" + familyHelp(Legacy);
}

const Setting &settingOrThrow(DeviceFamily family, const std::string &name,
                              std::string_view label) {
    const Setting *setting = Setting::find(family, name);
    // The whole list is built only on this failing path, so a successful lookup costs nothing
    // extra.
    if (setting == nullptr) {
        std::string names;
        for (const Setting &s : Setting::all(family)) {
            names += (names.empty() ? "" : ", ") + s.name;
        }
        throw CliError(kExitUsage, std::string(label) + ": no entry \"" + name + "\" for " +
                                       (family == Tavi ? "TAVI" : "ORVA-20") +
                                       " scanners; the entries are " + names);
    }
    return *setting;
}

bool familyOf(const std::string &device, DeviceFamily &family, std::string &label) {
    DeviceAddress address;
    std::string error;
    if (!DeviceAddress::parse(device, address, error)) {
        throw CliError(kExitUsage, error);
    }
    // A name does not tell the family, so both output parameters stay as the caller left them.
    if (address.kind == DeviceAddress::Kind::Name) {
        return false;
    }
    family = address.kind == DeviceAddress::Kind::Tavi ? Tavi : Legacy;
    label = address.toString();
    return true;
}
