/*
 * Turns the text a user gives for a scanner into a DeviceAddress and back again. parse picks the
 * scheme by its prefix, hands the remainder to parseHostPort or, for USB, to parseNumber, and
 * fills a local result that reaches the caller only on success. Text without "://" becomes a name,
 * which is why that case is tried last. toString writes the same schemes, so the text of a parsed
 * address can be parsed again.
 */
#include "core/DeviceAddress.h"

#include <cctype>
#include <cstdio>

namespace {

bool startsWith(const std::string &text, const char *prefix, std::string &rest) {
    const std::string p(prefix);
    if (text.size() < p.size()) {
        return false;
    }
    for (size_t i = 0; i < p.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != p[i]) {
            return false;
        }
    }
    rest = text.substr(p.size());
    return true;
}

// Decimal digits only, value within [min, max].
bool parseNumber(const std::string &text, unsigned long min, unsigned long max,
                 unsigned long &out) {
    if (text.empty() || text.size() > 10) {
        return false;
    }
    unsigned long value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        // Leading zeros add nothing to the value, so "005" gives 5.
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value < min || value > max) {
        return false;
    }
    out = value;
    return true;
}

// Looks at length and characters only; 253 is the longest DNS name in text form. A colon is not
// accepted.
bool validHost(const std::string &host) {
    if (host.empty() || host.size() > 253) {
        return false;
    }
    for (char c : host) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') {
            return false;
        }
    }
    return true;
}

bool parseHostPort(const std::string &rest, const char *scheme, uint16_t defaultPort,
                   DeviceAddress &out, std::string &error) {
    std::string host = rest;
    unsigned long port = defaultPort;
    const auto colon = rest.rfind(':');
    if (colon != std::string::npos) {
        host = rest.substr(0, colon);
        if (!parseNumber(rest.substr(colon + 1), 1, 65535, port)) {
            error = "the port in \"" + std::string(scheme) + rest +
                    "\" is not a number from 1 to 65535";
            return false;
        }
    }
    if (!validHost(host)) {
        error = "\"" + std::string(scheme) + rest + "\" has no valid host; write e.g. " + scheme +
                "192.168.10.20";
        return false;
    }
    out.host = host;
    out.port = static_cast<uint16_t>(port);
    return true;
}

}  // namespace

std::string DeviceAddress::toString() const {
    char text[32];
    switch (kind) {
        case Kind::Tavi:
            return "tavi://" + host + ":" + std::to_string(port);
        case Kind::Legacy:
            return "orva20://" + host +
                   (port == kLegacyDefaultPort ? "" : ":" + std::to_string(port));
        case Kind::Usb:
            std::snprintf(text, sizeof text, "usb://%03u:%03u", bus, address);
            return text;
        case Kind::Name:
            break;
    }
    return name;
}

bool DeviceAddress::parse(const std::string &text, DeviceAddress &out, std::string &error) {
    DeviceAddress result;
    std::string rest;
    if (startsWith(text, "tavi://", rest)) {
        result.kind = Kind::Tavi;
        if (!parseHostPort(rest, "tavi://", kTaviDefaultPort, result, error)) {
            return false;
        }
    } else if (startsWith(text, "orva20://", rest)) {
        result.kind = Kind::Legacy;
        if (!parseHostPort(rest, "orva20://", kLegacyDefaultPort, result, error)) {
            return false;
        }
    } else if (startsWith(text, "usb://", rest)) {
        result.kind = Kind::Usb;
        const auto colon = rest.find(':');
        unsigned long bus = 0;
        unsigned long address = 0;
        // Address 0 is refused because USB keeps it for devices that have not been assigned one
        // yet. Both ranges fit the uint8_t fields below.
        if (colon == std::string::npos || !parseNumber(rest.substr(0, colon), 0, 255, bus) ||
            !parseNumber(rest.substr(colon + 1), 1, 127, address)) {
            error =
                "\"" + text + "\" is not a USB address; write usb://BUS:ADDR, e.g. usb://001:005";
            return false;
        }
        result.bus = static_cast<uint8_t>(bus);
        result.address = static_cast<uint8_t>(address);
    } else if (text.find("://") != std::string::npos) {
        // Tested before the name case, so that a mistyped scheme is reported instead of being
        // looked up as a scanner name.
        error = "\"" + text + "\" has an unknown scheme; use tavi://, orva20:// or usb://";
        return false;
    } else if (text.empty()) {
        error = "the scanner is empty; give an address such as tavi://HOST or a name from `list`";
        return false;
    } else {
        result.kind = Kind::Name;
        result.name = text;
    }
    // Every failure has returned by now, so a failed parse leaves `out` as it was.
    out = result;
    return true;
}
