#pragma once

// A rigid transform of 3D points: rotation matrix then translation, p' = R p + t. The mounting
// pose of a scanner gives the one from its own frame into its parent frame.
namespace robot {

struct Point3 {
    double x = 0, y = 0, z = 0;
};

struct Transform {
    double r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double t[3] = {0, 0, 0};

    Point3 apply(const Point3 &p) const {
        return {r[0][0] * p.x + r[0][1] * p.y + r[0][2] * p.z + t[0],
                r[1][0] * p.x + r[1][1] * p.y + r[1][2] * p.z + t[1],
                r[2][0] * p.x + r[2][1] * p.y + r[2][2] * p.z + t[2]};
    }
    // The point at `range` along the scanner's ray at `angle` (in its own x-y plane), in the
    // parent frame; cosAngle and sinAngle given, so a caller can compute them once per ray.
    Point3 applyRay(double range, double cosAngle, double sinAngle) const {
        return apply({range * cosAngle, range * sinAngle, 0.0});
    }
};

}  // namespace robot
