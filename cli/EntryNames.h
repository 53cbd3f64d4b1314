#pragma once

#include <string>

#include "core/DeviceFamily.h"

struct Setting;

// The entry names of both families for --help, one per line with what they take.
std::string entryNamesHelp();
// The setting `name` of `family`, or CliError (usage) naming the entries there are.
const Setting &settingOrThrow(DeviceFamily family, const std::string &name,
                              const std::string &label);
// The family a DEVICE text names without connecting, and its canonical text; false for names
// and serial numbers.
bool familyOf(const std::string &device, DeviceFamily &family, std::string &label);
