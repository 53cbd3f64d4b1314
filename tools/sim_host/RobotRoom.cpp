/*
 * Works out what a scanner sees in a fixed room, one ray at a time. The cast method reduces the
 * mount and angle to a flat origin and unit direction, then tests every surface against one shared
 * Hit, which only a nearer surface replaces. Nothing is kept between calls.
 */
#include "tools/sim_host/RobotRoom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace sim_host {

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr double kNone = std::numeric_limits<double>::infinity();

struct Hit {
    // Infinity makes the first surface met the nearest so far; if it is still there after all
    // tests, the ray met nothing.
    double t = kNone;  // along the ray's direction in the floor plan
    double intensity = 0;
};

// The ray from (ox, oy) along the unit vector (dx, dy) against an axis-aligned box, seen from
// outside or inside.
void box(double ox, double oy, double dx, double dy, double x0, double x1, double y0, double y1,
         double intensity, Hit &hit) {
    double tNear = -kNone, tFar = kNone;
    for (int axis = 0; axis < 2; ++axis) {
        const double o = axis == 0 ? ox : oy, d = axis == 0 ? dx : dy;
        const double lo = axis == 0 ? x0 : y0, hi = axis == 0 ? x1 : y1;
        // A ray parallel to these two sides cannot be divided by d. It misses when its origin lies
        // outside them; otherwise this axis sets no limit.
        if (std::fabs(d) < 1e-12) {
            if (o < lo || o > hi) {
                return;
            }
            continue;
        }
        double a = (lo - o) / d, b = (hi - o) / d;
        if (a > b) {
            std::swap(a, b);
        }
        tNear = std::max(tNear, a);
        tFar = std::min(tFar, b);
    }
    if (tNear > tFar) {
        return;
    }
    const double t = tNear > 1e-9 ? tNear : tFar;  // from inside: the far side
    if (t > 1e-9 && t < hit.t) {
        hit = {t, intensity};
    }
}

void circle(double ox, double oy, double dx, double dy, double cx, double cy, double r,
            double intensity, Hit &hit) {
    const double px = cx - ox, py = cy - oy;
    const double along = px * dx + py * dy;
    // Squared distance from the centre to the ray's line. From (0, 1.5) along +x the pillar gives
    // along = 2.5 and off2 = 0, so t = 2.5 - 0.3 = 2.2.
    const double off2 = px * px + py * py - along * along;
    if (along <= 0 || off2 > r * r) {
        return;
    }
    const double t = along - std::sqrt(r * r - off2);
    if (t > 1e-9 && t < hit.t) {
        hit = {t, intensity};
    }
}

}  // namespace

bool RobotRoom::parsePose(const std::string &text, robot::Pose &pose) {
    double v[6];
    std::stringstream in(text);
    for (int i = 0; i < 6; ++i) {
        std::string item;
        if (!std::getline(in, item, ',')) {
            return false;
        }
        char *end = nullptr;
        v[i] = std::strtod(item.c_str(), &end);
        // The number must fill the whole item: "2m" and "2 " fail, as do "inf" and "nan". The pose
        // is untouched on failure.
        if (item.empty() || *end != '\0' || !std::isfinite(v[i])) {
            return false;
        }
    }
    std::string rest;
    if (std::getline(in, rest)) {
        return false;
    }
    pose = robot::Pose{"base_link", v[0], v[1], v[2], v[3] * kDeg, v[4] * kDeg, v[5] * kDeg};
    return true;
}

bool RobotRoom::cast(const robot::Transform &mount, double angle, double &metres,
                     double &intensity) {
    const robot::Point3 o = mount.apply({0, 0, 0});
    const robot::Point3 end = mount.apply({std::cos(angle), std::sin(angle), 0});
    const double dx3 = end.x - o.x, dy3 = end.y - o.y;
    const double planar = std::hypot(dx3, dy3);  // of the ray's unit length
    if (planar < 1e-9) {
        return false;  // straight up or down
    }
    const double dx = dx3 / planar, dy = dy3 / planar;
    Hit hit;
    box(o.x, o.y, dx, dy, -4.0, 6.0, -3.0, 4.0, 150.0, hit);  // the walls, from inside
    circle(o.x, o.y, dx, dy, 2.5, 1.5, 0.3, 80.0, hit);       // the pillar
    box(o.x, o.y, dx, dy, -3.5, -2.5, 2.5, 3.5, 220.0, hit);  // the cabinet
    box(o.x, o.y, dx, dy, -0.3, 0.3, -0.2, 0.2, 60.0, hit);   // the robot's body
    if (!std::isfinite(hit.t)) {
        return false;
    }
    // Converts the floor-plan distance to the length along the tilted ray: at 60 degrees of tilt
    // planar is 0.5, so t = 3 becomes 6 m.
    metres = hit.t / planar;
    intensity = hit.intensity;
    return true;
}

}  // namespace sim_host
