#pragma once

#include <string>
#include <string_view>

#include "core/DeviceFamily.h"

struct Setting;

// The entry names of both families for --help, one per line with what they take.
std::string entryNamesHelp();
// The setting `name` of `family`, or CliError (usage) naming the entries there are; `label`
// names the scanner in that message only, so it is a view that may be of a temporary.
const Setting &settingOrThrow(DeviceFamily family, const std::string &name, std::string_view label);
// The family a DEVICE text names without connecting, and its canonical text; false for names
// and serial numbers.
bool familyOf(const std::string &device, DeviceFamily &family, std::string &label);
