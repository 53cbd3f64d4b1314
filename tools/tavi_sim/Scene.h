#pragma once

#include <cstdint>
#include <optional>

#include "core/robot/Pose.h"
#include "core/robot/Transform.h"

namespace tavi_sim {

// A synthetic room seen from the scanner at the origin: four walls with a doorway and a
// window (no return), a pillar, a box with a reflective label and a person walking across.
// Ranges are in units of 2 mm (0 = no return), intensities 0..255.
// Mounted at a pose (--room-pose), it sees the robot's room that both simulators share
// instead (sim_host::RobotRoom).
class Scene {
public:
    Scene() = default;
    explicit Scene(const std::optional<robot::Pose> &mount);

    // Fills `points` samples of block `block` (of 8) of the scan taken at `seconds`.
    void render(double seconds, uint64_t scanIndex, unsigned block, unsigned points,
                uint16_t *ranges, uint8_t *intensities) const;

    // Distance in metres and intensity along the ray at `angle` (radian), 0 m when nothing
    // reflects.
    void cast(double seconds, double angle, double &metres, double &intensity) const;

private:
    std::optional<robot::Transform> mount_;
};

}  // namespace tavi_sim
