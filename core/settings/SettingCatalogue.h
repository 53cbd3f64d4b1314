#pragma once

#include <string>
#include <vector>

#include "core/DeviceFamily.h"
#include "core/settings/SettingDescription.h"

// Our names for the older family's fields; that family's wire knows only command codes.
namespace legacy_entry {
constexpr const char *kModel = "identity.model";
constexpr const char *kSerial = "identity.serial";
constexpr const char *kNetworkAddress = "network.address";
constexpr const char *kSubnetMask = "network.subnet";
constexpr const char *kPeerAddress = "network.peerAddress";
constexpr const char *kDataPort = "network.dataPort";
constexpr const char *kCalibrationOffset = "calibration.offset";
}  // namespace legacy_entry

// Every setting and identity entry of both scanner families, once.
namespace setting_catalogue {

// The entries of a family, in the order `quillon-cli info` shows them.
const std::vector<SettingDescription> &entries(DeviceFamily family);
// Null for a name the family does not have.
const SettingDescription *find(DeviceFamily family, const std::string &name);
// An entry the program itself names (a constant of SettingEntries.h or legacy_entry); a name
// that is not in the catalogue is a programming error and aborts. It takes the constant itself,
// so no temporary string is made that the returned entry could be mistaken to refer to.
const SettingDescription &entry(DeviceFamily family, const char *name);

}  // namespace setting_catalogue
