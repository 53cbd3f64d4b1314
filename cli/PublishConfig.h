#pragma once

#include <string>

#include "core/robot/PublishFile.h"

// The --config file of `publish` (PublishFile), with its faults as the command's usage errors
// and the live view's listen address checked as the command takes it.
struct PublishConfig : PublishFile {
    // Throws CliError (usage) with the file, line and what is wrong.
    static PublishConfig load(const std::string &path);
};
