#pragma once

#include <cstdint>
#include <string>

#include "sdk/orva20/transport/Constants.h"

// Where a scanner is, as a user writes it: "tavi://HOST[:PORT]", "orva20://HOST[:PORT]",
// "usb://BUS:ADDR", or anything else as a name or serial number to look up by discovery.
// Parsing is pure: no name lookup, no network.
struct DeviceAddress {
    enum class Kind { Tavi, Legacy, Usb, Name };

    static constexpr uint16_t kTaviDefaultPort = 2104;
    static constexpr uint16_t kLegacyDefaultPort = orva20_sdk::kDeviceCommandPort;

    Kind kind = Kind::Name;
    std::string host;     // Tavi, Legacy: a dotted IPv4 address or a host name
    uint16_t port = 0;    // Tavi, Legacy: host order, the default when not given
    uint8_t bus = 0;      // Usb
    uint8_t address = 0;  // Usb
    std::string name;     // Name: the text as given

    // The canonical text, e.g. "tavi://10.0.0.5:2104", "orva20://10.0.0.6", "usb://001:005";
    // a port is shown for orva20 only when it is not the default.
    std::string toString() const;

    // Parses `text`; on failure returns false and sets `error` to a sentence that says what is
    // wrong with it.
    static bool parse(const std::string &text, DeviceAddress &out, std::string &error);
};
