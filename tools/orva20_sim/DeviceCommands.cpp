/*
 * Carries out one decoded request on the simulator's settings and builds the fields of its answer.
 * execute() picks the action by command; the helpers above it read or change the stored network
 * settings, and the active ones are left alone here. A reboot is only reported in the outcome, and
 * the caller performs it. The caller also holds the lock that guards the settings, as nothing here
 * locks.
 */
#include "tools/orva20_sim/DeviceCommands.h"

#include <algorithm>

#include "core/Ipv4Text.h"
#include "core/settings/SettingCatalogue.h"
#include "sdk/orva20/packets/ByteOrder.h"

namespace orva20_sim {

using orva20_sdk::Command;
using orva20_sdk::ResponseFields;

namespace {

constexpr std::size_t kSerialSize = 20;
// The status of an answer to a request the device cannot carry out.
constexpr std::uint16_t kRefused = 1;
// A request with a numeric payload: header and one 32-bit value.
constexpr std::uint16_t kLengthWithValue = 16;

std::vector<std::uint8_t> u32Payload(std::uint32_t numeric) {
    std::vector<std::uint8_t> payload(4);
    orva20_sdk::storeU32Le(payload.data(), numeric);
    return payload;
}

// The getters read the stored settings, so a change shows before the reboot that applies it.
void getAddress(Command command, const SimulatorSettings &settings, ResponseFields &response) {
    const SimulatorSettings::Network &stored = settings.stored;
    // A stored peer of 0 means none was set, so the answer falls back to the peer in current use.
    std::uint32_t value = stored.peer != 0 ? stored.peer : settings.currentPeer;
    if (command == Command::GetNetworkAddress) {
        value = stored.address;
    } else if (command == Command::GetSubnetMask) {
        value = stored.mask;
    }
    response.payload = u32Payload(value);
}

void setAddress(const RequestRecord &request, SimulatorSettings::Network &stored,
                ResponseFields &response) {
    // Checked before the payload is used: a request of length 12 has no room for the value and
    // leaves the settings as they were.
    if (request.length < kLengthWithValue) {
        response.status = kRefused;  // no value to set
        return;
    }
    // When both are false the command is SetPeerAddress, the only other one execute() sends here.
    const bool address = request.command == Command::SetNetworkAddress;
    const bool mask = request.command == Command::SetSubnetMask;
    // The values the device takes are the settings catalogue's.
    const SettingDescription &described =
        setting_catalogue::entry(Legacy, address ? legacy_entry::kNetworkAddress
                                         : mask  ? legacy_entry::kSubnetMask
                                                 : legacy_entry::kPeerAddress);
    SettingValue value;
    value.address = fromHostOrder(request.payloadU32);
    std::string reason;
    if (!described.check(value, reason)) {
        response.status = kRefused;
        return;
    }
    // Reached only after the check passed, so a refused value never replaces the stored one.
    std::uint32_t &target = address ? stored.address : mask ? stored.mask : stored.peer;
    target = request.payloadU32;
}

// The port travels in the request's parameter field, not in a payload, so no length check is
// needed.
void setDataPort(const RequestRecord &request, SimulatorSettings::Network &stored,
                 ResponseFields &response) {
    SettingValue port;
    port.number = request.parameter;
    std::string reason;
    if (!setting_catalogue::entry(Legacy, legacy_entry::kDataPort).check(port, reason)) {
        response.status = kRefused;
    } else {
        stored.dataPort = request.parameter;
    }
}

}  // namespace

// The field is 20 bytes long: a serial number of 5 characters is followed by 15 zeros, and one of
// 25 keeps its first 20 with no zero at the end.
DeviceCommands::DeviceCommands(const std::string &serialNumber) : serialPayload_(kSerialSize, 0) {
    // Zero-padded to its field, cut at its end.
    const std::size_t n = std::min(kSerialSize, serialNumber.size());
    std::copy_n(serialNumber.begin(), n, serialPayload_.begin());
}

DeviceCommands::Outcome DeviceCommands::execute(const RequestRecord &request,
                                                SimulatorSettings &settings,
                                                std::uint16_t faultStatus) {
    Outcome outcome;
    ResponseFields &response = outcome.response;
    response.sequence = request.sequence;
    // The injected status spares discovery, so a host can still find a device that fails its other
    // commands.
    const bool refuse = request.command != Command::Discover && faultStatus != 0;
    // Only commands that change something test this flag below; a getter still fills in its value
    // next to the fault status.
    if (refuse) {
        response.status = faultStatus;
    }
    switch (request.command) {
        case Command::Discover:
            // Discovery tells the port in use, while GetDataChannelPort tells the stored one; the
            // two differ between a change and the reboot.
            response.parameter = settings.active.dataPort;
            break;
        case Command::GetNetworkAddress:
        case Command::GetSubnetMask:
        case Command::GetPeerAddress:
            getAddress(request.command, settings, response);
            break;
        case Command::SetNetworkAddress:
        case Command::SetSubnetMask:
        case Command::SetPeerAddress:
            if (!refuse) {
                setAddress(request, settings.stored, response);
            }
            break;
        case Command::GetDataChannelPort:
            response.parameter = settings.stored.dataPort;
            break;
        case Command::SetDataChannelPort:
            if (!refuse) {
                setDataPort(request, settings.stored, response);
            }
            break;
        case Command::GetSerialNumber:
            response.payload = serialPayload_;
            break;
        case Command::Reboot:
            // The order matters: a refused reboot does not reach isNewReboot(), so its sequence is
            // not remembered and the same request can still restart the device once the fault is
            // off.
            outcome.reboot = !refuse && isNewReboot(request.sequence);
            break;
        case Command::GetCalibrationOffset:
            response.parameter = settings.calibrationOffset;
            break;
        // Takes effect at once, unlike the network settings; the persisted copy changes only with
        // the next command.
        case Command::SetCalibrationOffset:
            if (!refuse) {
                settings.calibrationOffset = request.parameter;
            }
            break;
        case Command::PersistCalibrationOffset:
            if (!refuse) {
                settings.persistedOffset = settings.calibrationOffset;
            }
            break;
        default:
            // An injected fault status is kept here rather than overwritten by the general
            // refusal.
            if (!refuse) {
                response.status = kRefused;  // a command this device does not know
            }
            break;
    }
    return outcome;
}

// The host sends the same reboot request up to four times (twice without waiting, then as an
// exchange); the device restarts once.
bool DeviceCommands::isNewReboot(std::uint16_t sequence) {
    // Only the latest sequence is remembered: after 7, another 7 is a repeat, 8 is new, and a 7
    // after that counts as new again.
    const bool isNew = lastRebootSequence_ != static_cast<long>(sequence);
    lastRebootSequence_ = sequence;
    return isNew;
}

}  // namespace orva20_sim
