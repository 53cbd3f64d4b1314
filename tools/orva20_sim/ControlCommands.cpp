/*
 * Turns one line of text into a change to the simulated device's shared state, or a report on it,
 * and returns the reply text. run() splits the line into words and holds the state's mutex until
 * it returns, so its private helpers take no lock and must be called with it held. It tries the
 * fixed words first, then the on/off switches, then the commands that need a number; a line that
 * fits none of them is answered as unknown.
 */
#include "tools/orva20_sim/ControlCommands.h"

#include <sstream>
#include <utility>

#include <asio/ip/address_v4.hpp>

namespace orva20_sim {

namespace {

const char *kControlHelp =
    "commands: status | reset | ignore-first-send on|off | delay MS | silent on|off |\n"
    "  silent-discovery on|off | bad-checksum on|off | wrong-sequence on|off |\n"
    "  status-code N | oversize on|off | stall on|off | trickle on|off |\n"
    "  invalid-scans N [checksum|truncated|oversize|block] | stream on|off";

// Each row ties a command word to the fault flag it sets, so a new on/off fault needs a row here
// and a mention in the help text. The stream switch is not a row because its flag lies outside
// SimulatorFaults.
const std::pair<const char *, bool SimulatorFaults::*> kFaultSwitches[] = {
    {"ignore-first-send", &SimulatorFaults::ignoreFirstSend},
    {"silent", &SimulatorFaults::silent},
    {"silent-discovery", &SimulatorFaults::silentDiscovery},
    {"bad-checksum", &SimulatorFaults::badChecksum},
    {"wrong-sequence", &SimulatorFaults::wrongSequence},
    {"oversize", &SimulatorFaults::oversizeResponses},
    {"stall", &SimulatorFaults::stallStream},
    {"trickle", &SimulatorFaults::trickleStream},
};

// Leaves `value` untouched when it returns false. A missing argument arrives as an empty word and
// is refused.
bool parseSwitch(const std::string &word, bool &value) {
    if (word == "on" || word == "1" || word == "true") {
        value = true;
        return true;
    }
    if (word == "off" || word == "0" || word == "false") {
        value = false;
        return true;
    }
    return false;
}

bool parseNumber(const std::string &word, unsigned long &value) {
    try {
        std::size_t used = 0;
        value = std::stoul(word, &used);
        // stoul stops at the first character that is no digit, so "5ms" gives 5 with one of three
        // characters used and is refused. Empty or out-of-range words throw instead.
        return used == word.size();
    } catch (const std::exception &) {
        return false;
    }
}

std::string unknownCommand(const std::string &line) {
    return "error: unknown command '" + line + "' (try help)";
}

}  // namespace

ControlCommands::ControlCommands(DeviceState &state) : state_(state) {}

std::string ControlCommands::run(const std::string &line) {
    std::istringstream in(line);
    // Words the line lacks stay empty, which the parsers below rely on.
    std::string command, argument, kind;
    in >> command >> argument >> kind;
    std::lock_guard<std::mutex> lock(state_.mutex);

    if (command == "help") {
        return kControlHelp;
    }
    if (command == "status") {
        return status();
    }
    if (command == "reset") {
        state_.faults = SimulatorFaults();  // the stream stays as it is
        return "ok";
    }
    // The pointer leads into the shared state, so it is only good while the lock is held.
    if (bool *setting = switchNamed(command)) {
        bool on = false;
        if (!parseSwitch(argument, on)) {
            return unknownCommand(line);
        }
        *setting = on;
        return "ok";
    }
    unsigned long value = 0;
    if (!parseNumber(argument, value)) {
        return unknownCommand(line);
    }
    if (command == "delay") {
        state_.faults.responseDelayMs = static_cast<std::uint32_t>(value);
    } else if (command == "status-code" && value <= 0xFFFF) {
        state_.faults.status = static_cast<std::uint16_t>(value);
    } else if (command == "invalid-scans") {
        return setInvalidScans(value, kind);
    } else {
        return unknownCommand(line);
    }
    return "ok";
}

std::string ControlCommands::status() const {
    const SimulatorSettings &settings = state_.settings;
    std::ostringstream out;
    // address_v4 takes the number in host order: 0xC0A80001 prints as 192.168.0.1.
    out << "peer " << asio::ip::address_v4(settings.currentPeer).to_string() << ":"
        << settings.active.dataPort << " streaming " << (state_.streaming ? "on" : "off")
        << " offset " << settings.calibrationOffset << " reboots " << settings.reboots
        << " requests " << state_.requests.size() << " scan-packets " << state_.scanPacketsSent;
    return out.str();
}

bool *ControlCommands::switchNamed(const std::string &command) {
    if (command == "stream") {
        return &state_.streaming;
    }
    for (const auto &[name, member] : kFaultSwitches) {
        if (command == name) {
            return &(state_.faults.*member);
        }
    }
    return nullptr;
}

std::string ControlCommands::setInvalidScans(unsigned long every, const std::string &kind) {
    using Kind = SimulatorFaults::InvalidScan;
    SimulatorFaults &faults = state_.faults;
    if (kind.empty() || kind == "checksum") {
        faults.invalidScanKind = Kind::BadChecksum;
    } else if (kind == "truncated") {
        faults.invalidScanKind = Kind::Truncated;
    } else if (kind == "oversize") {
        faults.invalidScanKind = Kind::Oversize;
    } else if (kind == "block") {
        faults.invalidScanKind = Kind::BadBlockIndex;
    } else {
        // Returns before anything is written, so a mistyped kind leaves the earlier setting in
        // force.
        return "error: unknown invalid scan kind '" + kind + "'";
    }
    faults.invalidScanEvery = static_cast<std::uint32_t>(every);
    return "ok";
}

}  // namespace orva20_sim
