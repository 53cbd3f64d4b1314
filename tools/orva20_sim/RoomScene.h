#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/robot/Pose.h"
#include "core/robot/Transform.h"

namespace orva20_sim {

// What the simulated scanner sees: a 10 m x 8 m room with an open door (beyond range), a dark
// window pane (no return) and a person walking back and forth. Angles run from -135 to +135
// degrees.
// Mounted at a pose (--room-pose), it sees the robot's room that both simulators share
// instead (sim_host::RobotRoom).
class RoomScene {
public:
    RoomScene() = default;
    explicit RoomScene(const std::optional<robot::Pose> &mount);

    // Range codes (centimetres, or the two special codes) of one revolution of `count` points
    // at time `seconds`.
    void sample(double seconds, std::size_t count, std::vector<std::uint16_t> &codes);

private:
    std::uint32_t noise_ = 12345;
    std::optional<robot::Transform> mount_;
};

}  // namespace orva20_sim
