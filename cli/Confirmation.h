#pragma once

#include <string>

// Asks `question` on the terminal and reads the answer; true for "y" or "yes". Without a
// terminal on standard input there is nobody to ask: throws CliError (usage) that names
// `context` (e.g. "tavi://192.168.10.20:2104: set-ip") and asks for --yes.
bool confirmed(const std::string &context, const std::string &question);
