#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/orva20/packets/PacketEncoder.h"
#include "tools/orva20_sim/RequestRecord.h"
#include "tools/orva20_sim/SimulatorSettings.h"

namespace orva20_sim {

// What the device does with a valid request it answers: reads or changes its settings and
// fills in the answer. Setters write the stored settings, which a reboot makes active.
// Simulator thread, with the state's lock held.
class DeviceCommands {
public:
    struct Outcome {
        orva20_sdk::ResponseFields response;
        // The device restarts once the answer is out.
        bool reboot = false;
    };

    explicit DeviceCommands(const std::string &serialNumber);

    // `faultStatus` (the status fault, 0 = none) goes into every command answer (not the
    // discovery answer) and refuses every change.
    Outcome execute(const RequestRecord &request, SimulatorSettings &settings,
                    std::uint16_t faultStatus);

private:
    bool isNewReboot(std::uint16_t sequence);

    std::vector<std::uint8_t> serialPayload_;
    long lastRebootSequence_ = -1;
};

}  // namespace orva20_sim
