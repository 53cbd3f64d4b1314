/*
 * Computes what the simulated scanner measures. render() turns one block of a scan into sample
 * angles, asks cast() for the distance and brightness along each, and adds repeatable noise before
 * packing them into integers. cast() either asks the shared robot room, when the scene has a
 * mount, or intersects the ray with walls, circles and a box, keeping the nearest hit. The scene
 * is not changed after construction, so the same arguments give the same samples.
 */
#include "tools/tavi_sim/Scene.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sdk/tavi/device/ScanBlock.h"
#include "tools/sim_host/RobotRoom.h"

namespace tavi_sim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRangeUnit = tavi_sdk::kRangeUnitMetres;

// Room bounds in metres, the scanner at the origin.
constexpr double kLeft = -3.0, kRight = 5.0, kBottom = -2.5, kTop = 3.5;

// Mixes two numbers into 32 repeatable pseudo-random bits. The multiplications are meant to wrap,
// which is well defined for unsigned integers.
uint32_t hash(uint64_t a, uint64_t b) {
    uint64_t x = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<uint32_t>(x);
}

// Infinity stands for no hit yet, so the first surface found wins the "t < hit.t" comparison
// without a special case.
struct Hit {
    double t = std::numeric_limits<double>::infinity();
    double intensity = 0;
};

void circle(double dx, double dy, double cx, double cy, double r, double reflectivity, Hit &hit) {
    // |t d - c|^2 = r^2 with |d| = 1
    const double b = dx * cx + dy * cy;
    // With a unit direction the equation becomes t^2 - 2bt + c = 0, with roots b -+ sqrt(b^2 - c).
    // For a circle at (1, 1) with radius 0.25 seen at 45 degrees, b = 1.414, c = 1.9375 and the
    // near root is 1.414 - 0.25 = 1.164 m.
    const double c = cx * cx + cy * cy - r * r;
    const double disc = b * b - c;
    if (disc < 0)
        return;
    const double t = b - std::sqrt(disc);
    // The near root is negative when the circle lies behind the scanner or surrounds it; neither
    // counts as a hit.
    if (t > 0 && t < hit.t) {
        const double nx = (t * dx - cx) / r, ny = (t * dy - cy) / r;
        hit.t = t;
        // The outward normal points against the ray, hence the minus sign. Head-on gives full
        // reflectivity, and grazing rays keep at least a fifth of it.
        hit.intensity = reflectivity * std::max(0.2, -(nx * dx + ny * dy));
    }
}

// Intersects the ray with the x and y extents in turn and keeps the overlap. For the direction
// (-0.6, 0.8) and the box in cast(), x gives 2.333..3.667 and y gives 1.875..2.875, so the ray
// enters at 2.333 m through an x face.
void box(double dx, double dy, double x0, double y0, double x1, double y1, double reflectivity,
         Hit &hit) {
    double tmin = 0, tmax = std::numeric_limits<double>::infinity();
    int axis = 0;
    for (int a = 0; a < 2; ++a) {
        const double d = a == 0 ? dx : dy;
        const double lo = a == 0 ? x0 : y0, hi = a == 0 ? x1 : y1;
        if (std::fabs(d) < 1e-12) {
            // A ray parallel to this axis never enters the extent unless the origin already lies
            // within it; this also avoids dividing by zero.
            if (lo > 0 || hi < 0)
                return;
            continue;
        }
        double t0 = lo / d, t1 = hi / d;
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > tmin) {
            tmin = t0;
            // The axis that raised tmin last is the face the ray enters through, which decides the
            // angle used for the brightness.
            axis = a;
        }
        tmax = std::min(tmax, t1);
        if (tmin > tmax)
            return;
    }
    // tmin stays 0 when the scanner is inside the box, which is treated as no hit.
    if (tmin > 0 && tmin < hit.t) {
        hit.t = tmin;
        hit.intensity = reflectivity * std::max(0.2, std::fabs(axis == 0 ? dx : dy));
    }
}

}  // namespace

Scene::Scene(const std::optional<robot::Pose> &mount) {
    if (mount) {
        mount_ = mount->transform();
    }
}

void Scene::cast(double seconds, double angle, double &metres, double &intensity) const {
    // The robot's room takes no time argument, so a mounted scanner sees no walker.
    if (mount_) {
        if (!sim_host::RobotRoom::cast(*mount_, angle, metres, intensity)) {
            metres = intensity = 0;
        }
        return;
    }
    const double dx = std::cos(angle), dy = std::sin(angle);
    Hit hit;
    // Walls, with a doorway in the right wall and a window in the top wall.
    if (dx > 1e-9) {
        // Distance to the wall's line, then the height where the ray meets it. A ray through the
        // doorway leaves the hit at infinity, so it reads as no return unless an object is in the
        // way. Straight ahead it gives 5 m and intensity 150.
        const double t = kRight / dx, y = t * dy;
        if (y >= kBottom && y <= kTop && !(y > 0.5 && y < 1.5) && t < hit.t) {
            hit = {t, 150.0 * std::max(0.25, dx)};
        }
    } else if (dx < -1e-9) {
        const double t = kLeft / dx, y = t * dy;
        if (y >= kBottom && y <= kTop && t < hit.t)
            hit = {t, 140.0 * std::max(0.25, -dx)};
    }
    if (dy > 1e-9) {
        const double t = kTop / dy, x = t * dx;
        if (x >= kLeft && x <= kRight && !(x > -1.0 && x < 0.5) && t < hit.t) {
            hit = {t, 120.0 * std::max(0.25, dy)};
        }
    } else if (dy < -1e-9) {
        const double t = kBottom / dy, x = t * dx;
        if (x >= kLeft && x <= kRight && t < hit.t)
            hit = {t, 160.0 * std::max(0.25, -dy)};
    }
    circle(dx, dy, 2.0, -1.0, 0.3, 70.0, hit);      // pillar, dull
    box(dx, dy, -2.2, 1.5, -1.4, 2.3, 235.0, hit);  // box with a reflective label
    // The walker's centre moves between x = -1.5 and 3.5 once in 10 s. At y = 1 with radius 0.25
    // it stays clear of the scanner, the pillar and the box.
    const double walker = 1.0 + 2.5 * std::sin(2 * kPi * seconds / 10.0);
    circle(dx, dy, walker, 1.0, 0.25, 100.0, hit);  // a person walking to and fro
    if (!std::isfinite(hit.t)) {
        metres = 0;
        intensity = 0;
        return;
    }
    metres = hit.t;
    intensity = hit.intensity;
}

void Scene::render(double seconds, uint64_t scanIndex, unsigned block, unsigned points,
                   uint16_t *ranges, uint8_t *intensities) const {
    const unsigned total = 8 * points;
    for (unsigned i = 0; i < points; ++i) {
        // Numbered across the whole scan so that the blocks join up: with 288 points, block 4
        // starts at sample 1152 of 2304, which is exactly 0 degrees.
        const unsigned sample = block * points + i;
        // The scanner sweeps 270 degrees, -135 to +135, sample i at -135 + i * 270 / total.
        const double angle = -0.75 * kPi + sample * 1.5 * kPi / total;
        double metres = 0, intensity = 0;
        cast(seconds, angle, metres, intensity);
        const uint32_t noise = hash(scanIndex, sample);
        // A few samples without return, as a real scanner has on dark or glancing surfaces.
        if (metres <= 0 || (noise % 1000) < 3) {
            ranges[i] = 0;
            intensities[i] = 0;
            continue;
        }
        // The cast to int comes before subtracting 10; in unsigned arithmetic small values would
        // wrap to huge distances.
        metres += (static_cast<int>((noise >> 10) % 21) - 10) * 0.001;  // +-1 cm
        // The lower bound keeps a real return from becoming 0, which means no return, and the
        // upper one keeps 65535 unused. The fraction is cut off: 5.003 m in 2 mm units becomes
        // 2501.
        const double units = std::min(65534.0, std::max(1.0, metres / kRangeUnit));
        ranges[i] = static_cast<uint16_t>(units);
        const double texture = static_cast<double>((noise >> 20) % 9) - 4.0;
        intensities[i] = static_cast<uint8_t>(std::min(255.0, std::max(1.0, intensity + texture)));
    }
}

}  // namespace tavi_sim
