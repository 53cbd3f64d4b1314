#include <cmath>

#include <gtest/gtest.h>

#include "core/robot/Pose.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

struct Case {
    const char *what;
    robot::Pose pose;
    double range, angleDeg;  // the ray in the scanner's frame
    robot::Point3 expected;  // where its point lies in the parent frame
};

// Rotates v by the unit quaternion q: v + 2 w (u x v) + 2 u x (u x v), u = (x, y, z).
robot::Point3 rotate(const robot::Quaternion &q, const robot::Point3 &v) {
    const double cx = q.y * v.z - q.z * v.y, cy = q.z * v.x - q.x * v.z, cz = q.x * v.y - q.y * v.x;
    const double ccx = q.y * cz - q.z * cy, ccy = q.z * cx - q.x * cz, ccz = q.x * cy - q.y * cx;
    return {v.x + 2 * (q.w * cx + ccx), v.y + 2 * (q.w * cy + ccy), v.z + 2 * (q.w * cz + ccz)};
}

}  // namespace

TEST(Pose, PlacesARayWhereTheMountPutsIt) {
    const Case cases[] = {
        {"identity", {"base_link", 0, 0, 0, 0, 0, 0}, 2.0, 30.0, {2 * std::cos(30 * kDeg), 1.0, 0}},
        {"yaw 90, offset", {"base_link", 1, 2, 0, 0, 0, 90 * kDeg}, 1.0, 0.0, {1, 3, 0}},
        {"yaw -135 at a rear corner",
         {"base_link", -0.3, -0.2, 0.1, 0, 0, -135 * kDeg},
         std::sqrt(2.0),
         0.0,
         {-1.3, -1.2, 0.1}},
        // Upside down: the sweep turns clockwise, +30 degrees of the scanner lie at -30.
        {"roll 180",
         {"base_link", 0, 0, 0.2, 180 * kDeg, 0, 0},
         2.0,
         30.0,
         {2 * std::cos(30 * kDeg), -1.0, 0.2}},
        {"roll 180, yaw 90: the scanner's +90 points along the parent's +x",
         {"base_link", 0, 0, 0, 180 * kDeg, 0, 90 * kDeg},
         1.0,
         90.0,
         {1, 0, 0}},
        // Pitched down by 10 degrees: the ray ahead sinks.
        {"pitch 10 down",
         {"base_link", 0, 0, 0.5, 0, 10 * kDeg, 0},
         2.0,
         0.0,
         {2 * std::cos(10 * kDeg), 0, 0.5 - 2 * std::sin(10 * kDeg)}},
        {"pitch 10, a ray to the side stays level",
         {"base_link", 0, 0, 0.5, 0, 10 * kDeg, 0},
         2.0,
         90.0,
         {0, 2, 0.5}},
    };
    for (const Case &c : cases) {
        const robot::Point3 p = c.pose.transform().applyRay(c.range, std::cos(c.angleDeg * kDeg),
                                                            std::sin(c.angleDeg * kDeg));
        EXPECT_NEAR(p.x, c.expected.x, 1e-9) << c.what;
        EXPECT_NEAR(p.y, c.expected.y, 1e-9) << c.what;
        EXPECT_NEAR(p.z, c.expected.z, 1e-9) << c.what;
    }
}

// /tf_static carries the quaternion, the merge uses the matrix: both must be one rotation.
TEST(Pose, QuaternionIsTheSameRotationAsTheMatrix) {
    const robot::Quaternion yaw = robot::Pose{"base_link", 0, 0, 0, 0, 0, 90 * kDeg}.quaternion();
    EXPECT_NEAR(yaw.z, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(yaw.w, std::sqrt(0.5), 1e-12);
    const robot::Quaternion roll = robot::Pose{"base_link", 0, 0, 0, kPi, 0, 0}.quaternion();
    EXPECT_NEAR(roll.x, 1.0, 1e-12);
    EXPECT_NEAR(roll.w, 0.0, 1e-12);
    for (double r : {0.0, 0.3, kPi}) {
        for (double p : {-0.4, 0.0, 0.7}) {
            for (double y : {-2.5, 0.0, 1.2}) {
                const robot::Pose pose{"base_link", 0, 0, 0, r, p, y};
                const robot::Transform t = pose.transform();
                const robot::Quaternion q = pose.quaternion();
                EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0, 1e-12);
                for (const robot::Point3 &v : {robot::Point3{1, 0, 0}, robot::Point3{0, 1, 0},
                                               robot::Point3{0.3, -0.5, 2}}) {
                    const robot::Point3 a = t.apply(v), b = rotate(q, v);
                    EXPECT_NEAR(a.x, b.x, 1e-9);
                    EXPECT_NEAR(a.y, b.y, 1e-9);
                    EXPECT_NEAR(a.z, b.z, 1e-9);
                }
            }
        }
    }
}
