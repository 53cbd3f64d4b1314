#include "SyntheticScan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Segment {
    double x1, y1, x2, y2;
    double reflectivity;
};

struct Circle {
    double x, y, radius;
    double reflectivity;
};

// Distance along the ray (cx, cy) from the origin to the segment, or infinity.
double hitSegment(double cx, double cy, const Segment &s) {
    const double ex = s.x2 - s.x1;
    const double ey = s.y2 - s.y1;
    const double denominator = cx * ey - cy * ex;
    if (std::abs(denominator) < 1e-12)
        return std::numeric_limits<double>::infinity();
    const double t = (s.x1 * ey - s.y1 * ex) / denominator;
    const double u = (s.x1 * cy - s.y1 * cx) / denominator;
    if (t <= 0.0 || u < 0.0 || u > 1.0)
        return std::numeric_limits<double>::infinity();
    return t;
}

double hitCircle(double cx, double cy, const Circle &c) {
    const double b = cx * c.x + cy * c.y;
    const double d = b * b - (c.x * c.x + c.y * c.y - c.radius * c.radius);
    if (d < 0.0)
        return std::numeric_limits<double>::infinity();
    const double t = b - std::sqrt(d);
    return t > 0.0 ? t : std::numeric_limits<double>::infinity();
}

}  // namespace

std::shared_ptr<LaserScan> makeRoomScan(int samples) {
    const double pi = 3.14159265358979323846;
    // An office from x = -3 to 9 and y = -4.5 to 5 (metres), the sensor at the origin. A
    // doorway in the right-hand wall (y = 1.2 to 2.4) opens into a second room that ends at
    // x = 14; rays through the open window in the lower wall (x = 1 to 3) meet
    // nothing within range.
    const double wall = 0.34;
    const std::vector<Segment> segments = {
        {-3.0, -4.5, 1.0, -4.5, wall},
        {3.0, -4.5, 9.0, -4.5, wall},
        {9.0, -4.5, 9.0, 1.2, wall},
        {9.0, 2.4, 9.0, 5.0, wall},
        {9.0, 5.0, -3.0, 5.0, wall},
        {-3.0, 5.0, -3.0, -4.5, wall},
        // The second room, duller.
        {9.0, -1.0, 14.0, -1.0, 0.25},
        {14.0, -1.0, 14.0, 6.0, 0.25},
        {14.0, 6.0, 9.0, 6.0, 0.25},
        // A cabinet against the upper wall, a box on the floor, a reflector on the right wall.
        {5.5, 4.4, 7.5, 4.4, 0.7},
        {5.5, 4.4, 5.5, 5.0, 0.7},
        {7.5, 4.4, 7.5, 5.0, 0.7},
        {-1.8, -3.2, -0.8, -3.2, 0.6},
        {-0.8, -3.2, -0.8, -4.5, 0.6},
        {8.97, -0.6, 8.97, 0.3, 1.0},
    };
    const std::vector<Circle> circles = {
        {6.0, -1.6, 0.3, 0.8},                                                    // pillar
        {3.0, 2.0, 0.05, 0.6}, {4.6, 2.0, 0.05, 0.6},  {3.0, 3.0, 0.05, 0.6},     // table legs
        {4.6, 3.0, 0.05, 0.6}, {2.2, -1.3, 0.08, 0.5}, {2.45, -1.05, 0.08, 0.5},  // a person
    };
    auto scan = std::make_shared<LaserScan>();
    scan->angle_min = static_cast<float>(-3.0 * pi / 4.0);
    scan->angle_max = static_cast<float>(3.0 * pi / 4.0);
    scan->range_min = 0.0f;
    scan->range_max = 30.0f;
    scan->ranges.resize(static_cast<size_t>(samples));
    scan->intensities.resize(static_cast<size_t>(samples));
    const double step = (scan->angle_max - scan->angle_min) / samples;
    for (int i = 0; i < samples; ++i) {
        const double a = scan->angle_min + i * step;
        const double cx = std::cos(a);
        const double cy = std::sin(a);
        double best = std::numeric_limits<double>::infinity();
        double reflectivity = 0.0;
        double incidence = 1.0;
        for (const Segment &s : segments) {
            const double t = hitSegment(cx, cy, s);
            if (t < best) {
                best = t;
                reflectivity = s.reflectivity;
                const double ex = s.x2 - s.x1;
                const double ey = s.y2 - s.y1;
                incidence = std::abs(cx * ey - cy * ex) / std::hypot(ex, ey);
            }
        }
        for (const Circle &c : circles) {
            const double t = hitCircle(cx, cy, c);
            if (t < best) {
                best = t;
                reflectivity = c.reflectivity;
                const double nx = (cx * t - c.x) / c.radius;
                const double ny = (cy * t - c.y) / c.radius;
                incidence = std::abs(cx * nx + cy * ny);
            }
        }
        // A little deterministic ripple, as real ranges are never perfectly flat.
        const double noise = 0.006 * std::sin(i * 12.9898) * std::sin(i * 78.233);
        const size_t k = static_cast<size_t>(i);
        if (best > scan->range_max) {
            scan->ranges[k] = std::numeric_limits<float>::infinity();
            scan->intensities[k] = 0;
        } else if (incidence < 0.08) {
            scan->ranges[k] = 0.0f;  // grazing: no return
            scan->intensities[k] = 0;
        } else {
            scan->ranges[k] = static_cast<float>(best + noise);
            const double strength = reflectivity * (0.35 + 0.65 * incidence) / (1.0 + 0.04 * best);
            scan->intensities[k] = static_cast<uint8_t>(std::clamp(strength * 255.0, 0.0, 255.0));
        }
    }
    return scan;
}
