#pragma once

#include <string>
#include <string_view>

// Text that came from outside (a scanner's serial number or name, a recording's metadata, an
// error a device sent) made safe to print on a terminal or in a log: control characters
// (C0, DEL and C1) and bytes that are not UTF-8 become escapes ("\n", "\x1b", "\u009b"), and a
// backslash becomes "\\", so a line cannot be forged, cut or turned into a terminal command.
// Printable ASCII and valid UTF-8 stay as they are.
std::string printableText(std::string_view text);

// `text` in double quotes for a message about it, cut after `maxShown` bytes with its length
// said: "\"aaaa...\" (65526 bytes)". Not escaped: the message is, where it is printed.
std::string quotedText(std::string_view text, size_t maxShown = 80);
