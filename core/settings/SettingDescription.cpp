/*
 * Applies the rules held in one settings entry, switching on `kind` to pick the SettingValue
 * member that counts. parse() reads text into a value and then sends it through check(), so typed
 * input and values from elsewhere meet the same limits. Both word their refusals with allowed().
 * The limits of ports, addresses and masks are written out there as well, so a change in check()
 * needs the same change in that text.
 */
#include "core/settings/SettingDescription.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/Ipv4Text.h"

namespace {

// A decimal number with an optional minus sign and nothing else; false when it is not one or
// has more digits than any setting takes.
bool parseLong(const std::string &text, long &out) {
    const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    // The sign is not counted as a digit, so "-" is refused like an empty text. Leading zeros do
    // count: "00000000005" has eleven digits and is refused.
    if (text.size() == start || text.size() - start > 10) {
        return false;
    }
    long value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        // isdigit() is undefined for negative values, which a plain char above 127 can be; hence
        // the cast.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    out = start == 1 ? -value : value;
    return true;
}

}  // namespace

bool SettingDescription::parse(const std::string &text, SettingValue &value,
                               std::string &reason) const {
    // Filled in place of `value`, so the caller's value is untouched when parsing fails.
    SettingValue parsed;
    bool wellFormed = false;
    switch (kind) {
        case SettingKind::Bool:
            wellFormed = text == "true" || text == "on" || text == "1" || text == "false" ||
                         text == "off" || text == "0";
            parsed.flag = text == "true" || text == "on" || text == "1";
            break;
        case SettingKind::Int:
        case SettingKind::Port:
            wellFormed = parseLong(text, parsed.number);
            break;
        case SettingKind::Address:
        case SettingKind::Mask:
            wellFormed = parseDottedQuad(text, parsed.address);
            break;
        case SettingKind::Text:
        case SettingKind::Real:
            break;
    }
    // Tested before the form of the text, so a read only entry gets this reason whatever was
    // typed.
    if (!writable) {
        reason = name + " is read only";
        return false;
    }
    // check() does not know the text, so its reason is dropped for one that quotes it, ending for
    // example in: takes 0 to 100, not "101".
    std::string ignored;
    if (!wellFormed || !check(parsed, ignored)) {
        reason = name + " takes " + allowed() + ", not \"" + text + "\"";
        return false;
    }
    value = parsed;
    return true;
}

bool SettingDescription::check(const SettingValue &value, std::string &reason) const {
    bool ok = false;
    switch (kind) {
        case SettingKind::Bool:
            ok = true;
            break;
        case SettingKind::Port:
            ok = value.number >= 1 && value.number <= 65535;
            break;
        case SettingKind::Int:
            // A list of choices replaces the range: with 10, 15, 20, 25 and 30, the value 12 is
            // refused although it lies between minimum and maximum.
            ok = choices.empty()
                     ? value.number >= minimum && value.number <= maximum
                     : std::find(choices.begin(), choices.end(), value.number) != choices.end();
            break;
        case SettingKind::Address: {
            const uint32_t host = hostOrder(value.address);
            if (allowBroadcast) {
                ok = host != 0;  // a peer may be the broadcast address
            } else {
                // A host address of its own: not "any", not broadcast, loopback or multicast.
                ok = host != 0 && host != 0xFFFFFFFFu && (host >> 24) != 127 && (host >> 28) < 0xE;
            }
            break;
        }
        case SettingKind::Mask: {
            const uint32_t host = hostOrder(value.address);
            const uint32_t inverted = ~host;
            // Ones contiguous from the top, neither none nor all.
            ok = host != 0 && host != 0xFFFFFFFFu && (inverted & (inverted + 1)) == 0;
            break;
        }
        case SettingKind::Text:
        case SettingKind::Real:
            break;
    }
    if (!ok) {
        reason = writable ? name + " takes " + allowed() : name + " is read only";
    }
    return ok && writable;
}

std::string SettingDescription::format(const SettingValue &value) const {
    switch (kind) {
        case SettingKind::Text:
            return value.text;
        case SettingKind::Real: {
            char text[32];
            std::snprintf(text, sizeof text, "%.3f", value.real);
            return text;
        }
        case SettingKind::Int:
        case SettingKind::Port:
            return std::to_string(value.number);
        case SettingKind::Bool:
            return value.flag ? "true" : "false";
        case SettingKind::Address:
        case SettingKind::Mask:
            return dottedQuad(value.address);
    }
    // Every enumerator returns above; this only serves a `kind` outside them.
    return std::string();
}

std::string SettingDescription::allowed() const {
    if (!writable) {
        return "nothing: it is read only";
    }
    switch (kind) {
        case SettingKind::Bool:
            return "true or false";
        case SettingKind::Port:
            return "a port from 1 to 65535";
        case SettingKind::Address:
            return allowBroadcast ? "an IPv4 address such as 192.168.10.20, not 0.0.0.0"
                                  : "an IPv4 address such as 192.168.10.20, not 0.0.0.0, "
                                    "255.255.255.255, 127.x.x.x or multicast";
        case SettingKind::Mask:
            return "a subnet mask such as 255.255.255.0 (contiguous ones, not 0.0.0.0 or "
                   "255.255.255.255)";
        case SettingKind::Int:
            if (!choices.empty()) {
                std::string words;
                for (size_t i = 0; i < choices.size(); ++i) {
                    // The first entry is tested before the last, so a single choice gets no " or
                    // ". Five choices are joined as "10, 15, 20, 25 or 30".
                    words += (i == 0                    ? ""
                              : i + 1 == choices.size() ? " or "
                                                        : ", ") +
                             std::to_string(choices[i]);
                }
                return words;
            }
            return std::to_string(minimum) + " to " + std::to_string(maximum);
        case SettingKind::Text:
        case SettingKind::Real:
            break;
    }
    return "nothing: it is read only";
}

bool SettingDescription::availableOn(const std::string &firmware) const {
    // Text order matches version order only while versions are zero-padded to one length: "0102"
    // sorts below "0201", but "102" would sort above it.
    return minimumFirmware.empty() || (!firmware.empty() && firmware >= minimumFirmware);
}
