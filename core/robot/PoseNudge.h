#pragma once

#include "core/robot/Pose.h"
#include "core/robot/PoseHistory.h"

namespace robot {

// How far one key press moves a scanner being aligned by eye: fine for the last millimetre,
// normal, coarse to bring a badly measured mount near. The window lists these figures.
enum class NudgeSize { Fine, Normal, Coarse };

struct NudgeStep {
    double metres;
    double degrees;
};

NudgeStep nudgeStep(NudgeSize size);

// The pose moved by `count` steps (negative: back) along x or y of the parent frame or turned
// about its z axis (yaw, kept within -180 to 180 degrees). `axis` is one of the nudges.
Pose nudged(const Pose &pose, PoseStep axis, NudgeSize size, int count);

// An angle (radians) brought into [-pi, pi).
double wrappedAngle(double radians);

}  // namespace robot
