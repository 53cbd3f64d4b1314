#pragma once

#include <string>
#include <vector>

#include "core/DeviceAddress.h"
#include "core/DeviceFamily.h"

namespace orva20_sdk {
class DeviceInfo;
}
namespace tavi_sdk {
class DeviceInfo;
}

// A scanner that discovery found.
struct FoundScanner {
    DeviceFamily family = Tavi;
    std::string model;   // "TAVI-S1", "ORVA-20C", "ORVA-20B"
    std::string name;    // DNS-SD instance name (newer family), else empty
    std::string serial;  // read from the scanner after discovery; empty when it did not say
    DeviceAddress address;
};

// What a discovery event of either family says about a scanner (no serial number); false
// for a location that is none of the families' own.
bool foundScanner(const tavi_sdk::DeviceInfo &info, FoundScanner &scanner);
bool foundScanner(const orva20_sdk::DeviceInfo &info, FoundScanner &scanner);
// Asks the scanner for its serial number (blocks up to a second); empty when it cannot be asked.
std::string askSerial(const FoundScanner &found);

// The discovery the window uses, for a while, without the window: DNS-SD for the newer family,
// the broadcast and USB enumeration for the older one. Each scanner is listed once (by address
// and port, or by USB bus and address), then asked for its serial number.
class Discovery {
public:
    // Blocks for about `seconds` (plus one broadcast window and, with `askSerials`, the serial
    // queries). Problems that hide a family (no DNS-SD daemon, no broadcast socket) are added
    // to `warnings`.
    static std::vector<FoundScanner> run(double seconds, std::vector<std::string> &warnings,
                                         bool askSerials = true);
};
