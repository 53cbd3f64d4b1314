/*
 * Runs a table of small synthetic scans through FilterChain and compares what comes out with
 * ranges worked out by hand. Each case names its filters, the scanner's mounting pose, the scan
 * and the ranges expected; one loop builds the chain from the first two, applies it and checks the
 * result. The same loop holds every case to the chain's general contract: a dropped ray becomes 0
 * in place, angles and intensities stay as they were, and the drop counter equals the number of
 * returns lost.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SyntheticScan.h"
#include "core/robot/FilterChain.h"
#include "core/robot/FootprintFilter.h"
#include "core/robot/IntensityFilter.h"
#include "core/robot/IsolatedReturnFilter.h"
#include "core/robot/Pose.h"
#include "core/robot/RangeFilter.h"
#include "core/robot/SectorFilter.h"
#include "core/robot/ShadowFilter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr float kInf = std::numeric_limits<float>::infinity();

using Filters = std::vector<std::shared_ptr<const robot::ScanFilter>>;

// One row of the table. `expected` needs one entry per ray of `in`, because the counting loop
// indexes both with the same i. An infinite range that no filter touches is expected back as
// infinity, not as 0.
struct Case {
    std::string what;
    Filters filters;
    robot::Pose mount;
    LaserScan in;
    std::vector<float> expected;  // 0 where a ray was dropped or had no return
};

// T has to be named by the caller, while the arguments are deduced. A braced list has no type to
// deduce, which is why the sector cases spell out their vector of pairs.
template <typename T, typename... A>
std::shared_ptr<const robot::ScanFilter> make(A... args) {
    return std::make_shared<const T>(args...);
}

}  // namespace

TEST(ScanFilters, EachFilterOverSmallScans) {
    const robot::Pose level;
    // With the box from -0.5 to 0.5 in x and -0.3 to 0.3 in y, a 0.5 m ray at 180 degrees ends at
    // x = 0.4 - 0.5 = -0.1, inside. The ray at 0 degrees ends at x = 0.9 and those at +-90 degrees
    // at y = +-0.5, all outside.
    const robot::Pose front{"base_link", 0.4, 0, 0, 0, 0, 0};
    // The yaw of 180 degrees turns the scanner's own 180 degree ray to +x, so it ends at -0.4 +
    // 0.5 = 0.1, inside the box; its 0 degree ray ends at -0.9, outside.
    const robot::Pose rear{"base_link", -0.4, 0, 0, 0, 0, kPi};
    // Eight rays from -180 in steps of 45 put -90 and -45 in the sector -100 to -40. In the
    // triangle the slanted edge lies 1.41 m away at 45 degrees, so 1.9 is outside and 0.5 inside.
    // In the first shadow case the steps 2 to 3 and 3 to 4 each lose their farther point. An
    // intensity equal to the bound of 50 stays. In the chains 3 and 3.05 vouch for each other:
    // with the range bound of 3.02 first, 3.05 goes and 3 is left alone and dropped too; with
    // speckle first, 3 survives.
    const std::vector<Case> cases = {
        {"range: too near and too far dropped, beyond range and no return stay",
         {make<robot::RangeFilter>(0.5, 10.0)},
         level,
         syntheticScan({0.3f, 1.0f, 11.0f, 0.0f, kInf}, 0, 1),
         {0.0f, 1.0f, 0.0f, 0.0f, kInf}},
        {"sectors: a sector of the sweep",
         {make<robot::SectorFilter>(
             std::vector<std::pair<double, double>>{{-100 * kDeg, -40 * kDeg}})},
         level,
         syntheticScan({1, 1, 1, 1, 1, 1, 1, 1}, -180, 45),
         {1, 1, 0, 0, 1, 1, 1, 1}},
        {"sectors: one across +-180 degrees, another at the end",
         {make<robot::SectorFilter>(std::vector<std::pair<double, double>>{
             {170 * kDeg, -170 * kDeg}, {130 * kDeg, 140 * kDeg}})},
         level,
         syntheticScan({1, 1, 1, 1, 1, 1, 1, 1}, -180, 45),
         {0, 1, 1, 1, 1, 1, 1, 0}},
        {"footprint box, scanner at the front: rays back over the robot dropped",
         {std::make_shared<const robot::FootprintFilter>(
             robot::FootprintFilter::box(-0.5, 0.5, -0.3, 0.3))},
         front,
         syntheticScan({0.5f, 0.5f, 0.5f, 0.5f}, -180, 90),  // -180, -90, 0, 90 degrees
         {0.0f, 0.5f, 0.5f, 0.5f}},
        {"footprint box, scanner at the rear turned around: its ray at 180 degrees is over the "
         "robot",
         {std::make_shared<const robot::FootprintFilter>(
             robot::FootprintFilter::box(-0.5, 0.5, -0.3, 0.3))},
         rear,
         syntheticScan({0.5f, 0.5f, 0.5f, 0.5f}, -90, 90),  // -90, 0, 90, 180 degrees
         {0.5f, 0.5f, 0.5f, 0.0f}},
        {"footprint polygon (a triangle)",
         {std::make_shared<const robot::FootprintFilter>(
             std::vector<robot::Point2>{{0, 0}, {2, 0}, {0, 2}})},
         level,
         syntheticScan({0.5f, 1.9f, 0.5f}, 44,
                       1),  // 44, 45 and 46 degrees: inside, outside, inside
         {0.0f, 1.9f, 0.0f}},
        {"shadows: the veiling points behind an edge dropped, the surfaces kept",
         {make<robot::ShadowFilter>(10 * kDeg, 170 * kDeg, 1, 0)},
         level,
         syntheticScan({2, 2, 2, 3, 4, 4, 4}, 0, 1),
         {2, 2, 2, 0, 0, 4, 4}},
        {"shadows: a wall facing the scanner stays whole",
         {make<robot::ShadowFilter>(10 * kDeg, 170 * kDeg, 2, 1)},
         level,
         syntheticScan({2, 2, 2, 2, 2}, 0, 1),
         {2, 2, 2, 2, 2}},
        {"shadows: neighbours of a veiling point go with it",
         {make<robot::ShadowFilter>(10 * kDeg, 170 * kDeg, 1, 1)},
         level,
         syntheticScan({2, 2, 2, 6, 6, 6, 6}, 0, 1),
         {2, 2, 0, 0, 0, 6, 6}},
        {"speckle: a lone return among a wall and one among no returns",
         {make<robot::IsolatedReturnFilter>(0.1, 1, 1)},
         level,
         syntheticScan({2, 2, 2, 5, 2, 2, 0, 3, 0}, 0, 1),
         {2, 2, 2, 0, 2, 2, 0, 0, 0}},
        {"speckle: two neighbours needed within two rays",
         {make<robot::IsolatedReturnFilter>(0.1, 2, 2)},
         level,
         syntheticScan({2, 2, 2, 0, 0, 3, 0, 0, 4, 4.01f}, 0, 0.5),
         {2, 2, 2, 0, 0, 0, 0, 0, 0, 0}},
        {"intensity: weak returns dropped",
         {make<robot::IntensityFilter>(50.0)},
         level,
         syntheticScan({1, 1, 1, 0}, 0, 1, {10, 50, 200, 0}),
         {0, 1, 1, 0}},
        {"intensity: a scan without intensities passes",
         {make<robot::IntensityFilter>(50.0)},
         level,
         syntheticScan({1, 1}, 0, 1),
         {1, 1}},
        // The order matters: the range bound takes the neighbour the lone return needed.
        {"chain: range, then speckle",
         {make<robot::RangeFilter>(0.0, 3.02), make<robot::IsolatedReturnFilter>(0.1, 1, 1)},
         level,
         syntheticScan({3, 3.05f, 9}, 0, 1),
         {0, 0, 0}},
        {"chain: speckle, then range",
         {make<robot::IsolatedReturnFilter>(0.1, 1, 1), make<robot::RangeFilter>(0.0, 3.02)},
         level,
         syntheticScan({3, 3.05f, 9}, 0, 1),
         {3, 0, 0}},
    };
    for (const Case &c : cases) {
        const robot::FilterChain chain(c.filters, c.mount.transform());
        size_t dropped = 0;
        const LaserScan out = chain.apply(c.in, &dropped);
        // Exact comparison works on these floats because a kept range comes through unchanged and
        // a dropped one is exactly 0.
        EXPECT_EQ(out.ranges, c.expected) << c.what;
        EXPECT_EQ(out.angle_min, c.in.angle_min) << c.what;
        // Dropped rays are zeroed, not removed, so a ray's index still gives its angle between the
        // same two bounds.
        EXPECT_EQ(out.angle_max, c.in.angle_max) << c.what;
        // Intensities stay even for dropped rays: the weak return of 10 keeps its entry while its
        // range becomes 0.
        EXPECT_EQ(out.intensities, c.in.intensities) << c.what;
        size_t returnsIn = 0, returnsOut = 0;
        for (size_t i = 0; i < c.in.ranges.size(); ++i) {
            returnsIn += robot::isReturn(c.in.ranges[i]) ? 1 : 0;
            returnsOut += robot::isReturn(c.expected[i]) ? 1 : 0;
        }
        // Rays without a return on input are not counted as dropped. In the two-neighbour speckle
        // case six returns go in and three stay, so the counter must say 3, although seven of the
        // ten ranges end as 0.
        EXPECT_EQ(dropped, returnsIn - returnsOut) << c.what;
    }
}
