/*
 * Turns a mounting pose into a rotation matrix with translation, or into a quaternion; both apply
 * roll first, then pitch, then yaw.
 */
#include "core/robot/Pose.h"

#include <cmath>

namespace robot {

// R = Rz(yaw) * Ry(pitch) * Rx(roll)
Transform Pose::transform() const {
    const double cr = std::cos(roll), sr = std::sin(roll);
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    const double cy = std::cos(yaw), sy = std::sin(yaw);
    Transform t;
    // With a yaw of 90 degrees alone the first column is (0, 1, 0): the scanner's x axis points
    // along the parent's y.
    t.r[0][0] = cy * cp;
    t.r[0][1] = cy * sp * sr - sy * cr;
    t.r[0][2] = cy * sp * cr + sy * sr;
    t.r[1][0] = sy * cp;
    t.r[1][1] = sy * sp * sr + cy * cr;
    t.r[1][2] = sy * sp * cr - cy * sr;
    t.r[2][0] = -sp;
    t.r[2][1] = cp * sr;
    t.r[2][2] = cp * cr;
    t.t[0] = x;
    t.t[1] = y;
    t.t[2] = z;
    return t;
}

Quaternion Pose::quaternion() const {
    const double cr = std::cos(roll / 2), sr = std::sin(roll / 2);
    const double cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
    const double cy = std::cos(yaw / 2), sy = std::sin(yaw / 2);
    // Built from half angles in the order x, y, z, w: a yaw of 180 degrees alone gives (0, 0, 1,
    // 0).
    return {sr * cp * cy - cr * sp * sy, cr * sp * cy + sr * cp * sy, cr * cp * sy - sr * sp * cy,
            cr * cp * cy + sr * sp * sy};
}

}  // namespace robot
