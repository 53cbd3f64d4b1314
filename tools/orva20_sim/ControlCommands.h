#pragma once

#include <string>

#include "tools/orva20_sim/DeviceState.h"

namespace orva20_sim {

// The language of the control channel: switches faults and the stream on and off and reports
// the device's status, one line in, one line out. Any thread; each line runs under the
// state's lock.
class ControlCommands {
public:
    explicit ControlCommands(DeviceState &state);

    std::string run(const std::string &line);

private:
    std::string status() const;
    // The on/off setting a command switches, null when it switches none.
    bool *switchNamed(const std::string &command);
    std::string setInvalidScans(unsigned long every, const std::string &kind);

    DeviceState &state_;
};

}  // namespace orva20_sim
