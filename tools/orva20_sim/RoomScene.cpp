/*
 * Turns a moment in time into one revolution of range codes, by casting one ray per point from the
 * scanner. With a mount the rays go into the shared robot room and the time is not used; without
 * one they meet four walls and a moving person around the origin. The noise state carries over
 * between calls, so repeated revolutions differ slightly.
 */
#include "tools/orva20_sim/RoomScene.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sdk/orva20/packets/RangeCode.h"
#include "tools/sim_host/RobotRoom.h"

namespace orva20_sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kXMin = -4.0, kXMax = 6.0, kYMin = -3.0, kYMax = 5.0;
constexpr double kMaxRange = 30.0;
constexpr double kPersonRadius = 0.25;

// Distance along the ray (cx, cy) from the origin to a circle, or infinity.
double hitCircle(double cx, double cy, double ox, double oy, double radius) {
    // Needs a unit direction. `along` is the distance to the point nearest the centre and
    // `offset2` the squared miss distance there: centre (0, -1.5), ray (0, -1) and radius 0.25
    // give 1.5 and 0, so the hit is at 1.25. The test below also keeps the square root's argument
    // from going negative.
    const double along = cx * ox + cy * oy;
    const double offset2 = ox * ox + oy * oy - along * along;
    if (along <= 0 || offset2 > radius * radius) {
        return std::numeric_limits<double>::infinity();
    }
    return along - std::sqrt(radius * radius - offset2);
}

}  // namespace

RoomScene::RoomScene(const std::optional<robot::Pose> &mount) {
    if (mount) {
        mount_ = mount->transform();
    }
}

void RoomScene::sample(double seconds, std::size_t count, std::vector<std::uint16_t> &codes) {
    codes.resize(count);
    if (mount_) {
        for (std::size_t i = 0; i < count; ++i) {
            const double angle = -0.75 * kPi + 1.5 * kPi * static_cast<double>(i) / count;
            double metres = 0, intensity = 0;
            if (!sim_host::RobotRoom::cast(*mount_, angle, metres, intensity) ||
                metres > kMaxRange) {
                codes[i] = orva20_sdk::kRangeBeyondRange;
                continue;
            }
            noise_ = noise_ * 1103515245u + 12345u;
            const int jitter = static_cast<int>((noise_ >> 16) % 3) - 1;  // +-1 cm
            // The floor of 1 keeps a very close hit, jittered down, from becoming 0, which means
            // "no return".
            codes[i] =
                static_cast<std::uint16_t>(std::max(1L, std::lround(metres * 100.0) + jitter));
        }
        return;
    }
    // The person walks along y = -1.5 between x = -3 and x = 4, every 8 seconds there and back.
    const double phase = std::fmod(seconds, 8.0) / 8.0;
    // A triangle wave: at 2 s the phase is 0.25 and x is 0.5 on the way out; at 6 s it is 0.75 and
    // x is 0.5 again on the way back.
    const double personX = -3.0 + 7.0 * (phase < 0.5 ? 2 * phase : 2 - 2 * phase);
    const double personY = -1.5;

    for (std::size_t i = 0; i < count; ++i) {
        // Sample i of the 270-degree sweep lies at -135 + i * 270 / count degrees.
        const double angle = -0.75 * kPi + 1.5 * kPi * static_cast<double>(i) / count;
        const double cx = std::cos(angle), cy = std::sin(angle);
        // The origin lies inside the room, so the nearest wall the ray heads for is the one it
        // hits. The 1e-9 guards skip walls parallel to the ray, which would divide by almost zero.
        double wall = std::numeric_limits<double>::infinity();
        if (cx > 1e-9)
            wall = std::min(wall, kXMax / cx);
        if (cx < -1e-9)
            wall = std::min(wall, kXMin / cx);
        if (cy > 1e-9)
            wall = std::min(wall, kYMax / cy);
        if (cy < -1e-9)
            wall = std::min(wall, kYMin / cy);
        const double hx = cx * wall, hy = cy * wall;

        const double person = hitCircle(cx, cy, personX, personY, kPersonRadius);
        std::uint16_t code;
        if (person < wall) {
            code = static_cast<std::uint16_t>(std::lround(person * 100.0));
        } else if (std::abs(hx - kXMax) < 1e-6 && hy > 0.5 && hy < 1.6) {
            code = orva20_sdk::kRangeBeyondRange;  // the open door
        } else if (std::abs(hy - kYMax) < 1e-6 && hx > -1.0 && hx < 1.0) {
            code = orva20_sdk::kRangeNoReturn;  // the dark window pane
        } else if (wall > kMaxRange) {
            code = orva20_sdk::kRangeBeyondRange;
        } else {
            noise_ = noise_ * 1103515245u + 12345u;
            const int jitter = static_cast<int>((noise_ >> 16) % 3) - 1;  // +-1 cm
            code = static_cast<std::uint16_t>(std::lround(wall * 100.0) + jitter);
        }
        codes[i] = code;
    }
}

}  // namespace orva20_sim
