/*
 * Moves a pose by a number of key steps, the length or angle of one step depending on the chosen
 * size.
 */
#include "core/robot/PoseNudge.h"

#include <cmath>

namespace robot {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

NudgeStep nudgeStep(NudgeSize size) {
    switch (size) {
        case NudgeSize::Fine:
            return {0.001, 0.1};
        case NudgeSize::Coarse:
            return {0.1, 5.0};
        case NudgeSize::Normal:
            break;
    }
    return {0.01, 0.5};
}

double wrappedAngle(double radians) {
    // fmod keeps the sign of its first argument, so a negative rest gets a full turn added. In
    // degrees, 190 becomes 370, then 10, then -170; 180 itself becomes -180.
    const double turned = std::fmod(radians + kPi, 2 * kPi);
    return (turned < 0 ? turned + 2 * kPi : turned) - kPi;
}

Pose nudged(const Pose &pose, PoseStep axis, NudgeSize size, int count) {
    const NudgeStep step = nudgeStep(size);
    Pose moved = pose;
    switch (axis) {
        case PoseStep::NudgeX:
            moved.x += count * step.metres;
            break;
        case PoseStep::NudgeY:
            moved.y += count * step.metres;
            break;
        case PoseStep::NudgeYaw:
            moved.yaw = wrappedAngle(pose.yaw + count * step.degrees * kPi / 180.0);
            break;
        // A drag has no step size, so the pose comes back unchanged.
        case PoseStep::Drag:
            break;
    }
    return moved;
}

}  // namespace robot
