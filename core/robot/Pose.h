#pragma once

#include <string>

#include "core/robot/Transform.h"

namespace robot {

// A unit quaternion (x, y, z, w), as geometry_msgs/Quaternion carries a rotation.
struct Quaternion {
    double x = 0, y = 0, z = 0, w = 1;
};

// Where a scanner is mounted: its frame's origin in the parent frame (metres) and its
// orientation as roll, pitch and yaw (radians) about the parent's fixed x, y and z axes, applied
// in that order, the convention of ROS (REP 103) and of its static transform publisher. A
// scanner mounted upside down has roll pi: its counterclockwise sweep turns clockwise.
struct Pose {
    std::string parent = "base_link";
    double x = 0, y = 0, z = 0;
    double roll = 0, pitch = 0, yaw = 0;

    // From the scanner's frame into the parent frame.
    Transform transform() const;
    Quaternion quaternion() const;
};

}  // namespace robot
