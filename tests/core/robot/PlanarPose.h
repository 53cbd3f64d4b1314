#pragma once

#include "core/robot/Pose.h"

// A level mount: x and y in metres, yaw in degrees, as a robot file writes them.
inline robot::Pose planarPose(double x, double y, double yawDegrees) {
    robot::Pose p;
    p.x = x;
    p.y = y;
    p.yaw = yawDegrees * 3.14159265358979323846 / 180.0;
    return p;
}
