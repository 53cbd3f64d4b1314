/*
 * Builds the labelled lines for a listed scanner by asking the info object which family it holds,
 * then casting that family's location to a concrete type to find out where the scanner is. The
 * newer family is tried first and returns early. The order in which lines are added is the order
 * the caller gets.
 */
#include "core/DeviceDescription.h"

#include <cstdio>

#include "core/GenericDeviceInfo.h"
#include "core/Ipv4Text.h"
#include "sdk/orva20/device/ModelName.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/orva20/transport/UsbLocation.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/transport/NetworkLocation.h"

namespace {

std::string threeDigits(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%03u", value);
    return text;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> describeDevice(const GenericDeviceInfo &info) {
    std::vector<std::pair<std::string, std::string>> lines;
    if (const tavi_sdk::DeviceInfo *tavi = info.taviInfo()) {
        lines.emplace_back("Family", "TAVI");
        const auto model = tavi->properties().find("model");
        // The model line is present even when the scanner announced no model; the name line below
        // is left out when empty.
        lines.emplace_back("Model",
                           model != tavi->properties().end() ? model->second : std::string("--"));
        if (!tavi->name().empty()) {
            lines.emplace_back("Name", tavi->name());
        }
        // The cast gives null for a location of another type, and the address and port lines are
        // then left out.
        if (const auto *network =
                dynamic_cast<const tavi_sdk::NetworkLocation *>(tavi->location())) {
            lines.emplace_back("Address", network->addressString());
            lines.emplace_back("Port", std::to_string(network->hostPort()));
        }
        return lines;
    }
    if (const orva20_sdk::DeviceInfo *legacy = info.legacyInfo()) {
        lines.emplace_back("Family", "ORVA-20 (Legacy)");
        const orva20_sdk::Location &location = legacy->location();
        if (const auto *usb = dynamic_cast<const orva20_sdk::UsbLocation *>(&location)) {
            lines.emplace_back("Model", orva20_sdk::kUsbModelName);
            lines.emplace_back("USB bus", threeDigits(usb->busNumber()));
            lines.emplace_back("USB address", threeDigits(usb->deviceAddress()));
        } else if (const auto *lan = dynamic_cast<const orva20_sdk::LanLocation *>(&location)) {
            lines.emplace_back("Model", orva20_sdk::kLanModelName);
            lines.emplace_back("Address", dottedQuad(lan->address()));
            lines.emplace_back("Data port", std::to_string(portNumber(lan->port())));
        }
    }
    // Empty when the info holds neither family; a legacy location of another type leaves just the
    // family line.
    return lines;
}
