#pragma once

#include <string>

namespace tavi_sdk {

// The instance name of a DNS-SD full name: the first label, up to the first "." that is not
// escaped, with the label's escapes undone ("\DDD" is the byte with that decimal value, "\c" is
// the character c). "Scanner\032One._tavi._tcp.local." gives "Scanner One" and
// "a\.b._tavi._tcp.local." gives "a.b", the names the browse reports.
std::string instanceNameFromFullName(const std::string &fullName);

}  // namespace tavi_sdk
