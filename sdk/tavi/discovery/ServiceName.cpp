/*
 * Decodes the first label of a DNS-SD full name in one pass from left to right, ending at the
 * first unescaped dot or at the end of the string.
 */
#include "sdk/tavi/discovery/ServiceName.h"

namespace tavi_sdk {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string instanceNameFromFullName(const std::string &fullName) {
    std::string name;
    std::size_t i = 0;
    while (i < fullName.size() && fullName[i] != '.') {
        if (fullName[i] != '\\') {
            name += fullName[i++];
            continue;
        }
        // The three-digit form is tried first; otherwise "\032" would give "032" and not a space.
        if (i + 3 < fullName.size() && isDigit(fullName[i + 1]) && isDigit(fullName[i + 2]) &&
            isDigit(fullName[i + 3])) {
            const int value = (fullName[i + 1] - '0') * 100 + (fullName[i + 2] - '0') * 10 +
                              (fullName[i + 3] - '0');
            // A value that does not fit a byte falls through to the single-character rule, so
            // "\300" gives "300".
            if (value <= 255) {
                name += static_cast<char>(value);
                i += 4;
                continue;
            }
        }
        if (i + 1 < fullName.size()) {
            name += fullName[i + 1];  // "\c" stands for c, also for "." and "\"
            i += 2;
        } else {
            ++i;  // a lone backslash at the end stands for nothing
        }
    }
    return name;
}

}  // namespace tavi_sdk
