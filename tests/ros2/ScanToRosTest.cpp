// The scan record as ROS sees it: ray count and angles as ROS computes them from the message,
// no-return samples, intensities present and absent, timing and limits per family.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/LaserScan.h"
#include "core/ScanAssembly.h"
#include "core/ros2/ScanToRos.h"

using namespace ros2msg;

namespace {
// The distance is the same for every ray, so only the count and the sweep angles matter to the
// caller.
LaserScan sweepOf(size_t n) {
    LaserScan scan{};
    scan_assembly::setSweep(scan);
    scan.ranges.assign(n, 1.5f);
    return scan;
}
}  // namespace

TEST(ScanToRosTest, RayCountAndAnglesAsRosComputesThem) {
    for (const size_t n :
         {size_t(1536), size_t(2304), size_t(24 * 64), size_t(8 * 135), size_t(2)}) {
        SCOPED_TRACE(n);
        const LaserScan scan = sweepOf(n);
        const LaserScanMessage m = toRosLaserScan(scan, Tavi, 1.0 / 30, {}, "laser");
        ASSERT_EQ(m.ranges.size(), n);
        // What a ROS consumer does with the message.
        const double rays = std::round((double(m.angleMax) - m.angleMin) / m.angleIncrement) + 1;
        EXPECT_EQ(rays, double(n));
        // The sweep is divided by n, not n - 1: its end is exclusive and the last ray lies one
        // step before it. With 1080 rays over 270 degrees the step is 0.25 and the last ray is at
        // 269.75 degrees from the start. Dividing by n - 1 would shift each later ray.
        const double step = (double(scan.angle_max) - scan.angle_min) / double(n);
        for (const size_t i : {size_t(0), n / 2, n - 1}) {
            EXPECT_NEAR(m.angleMin + double(i) * m.angleIncrement,
                        scan.angle_min + double(i) * step, 1e-6);
        }
        EXPECT_NEAR(m.angleMax, scan.angle_max - step, 1e-6);
    }
}

TEST(ScanToRosTest, NoReturnIsInfinityAndIntensitiesPassAsSent) {
    LaserScan scan = sweepOf(4);
    const float inf = std::numeric_limits<float>::infinity();
    // Zero must turn into infinity, infinity must stay, and 0.002 shows that a tiny distance is
    // not mistaken for zero.
    scan.ranges = {0.0f, 2.5f, inf, 0.002f};
    scan.intensities = {0, 255, 7, 128};
    const LaserScanMessage with = toRosLaserScan(scan, Tavi, 0.1, {}, "laser");
    EXPECT_EQ(with.ranges, (std::vector<float>{inf, 2.5f, inf, 0.002f}));
    // The bytes become floats of the same value, with no scaling to the range 0 to 1.
    EXPECT_EQ(with.intensities, (std::vector<float>{0, 255, 7, 128}));

    scan.intensities.clear();
    EXPECT_TRUE(toRosLaserScan(scan, Legacy, 0.1, {}, "laser").intensities.empty());
}

TEST(ScanToRosTest, TimingLimitsStampAndFrame) {
    const LaserScan scan = sweepOf(1080);  // 270 degrees, a quarter degree apart
    const LaserScanMessage tavi = toRosLaserScan(scan, Tavi, 0.05, {12, 34}, "base_laser");
    // The scan time is the whole period, although the rays cover three quarters of a turn.
    EXPECT_FLOAT_EQ(tavi.scanTime, 0.05f);
    // A full turn per period: a quarter degree takes 1/1440 of it.
    EXPECT_NEAR(tavi.timeIncrement, 0.05 / 1440, 1e-9);
    EXPECT_GT(tavi.rangeMin, 0.0f);
    EXPECT_FLOAT_EQ(tavi.rangeMax, 30.0f);
    EXPECT_EQ(tavi.stamp.sec, 12);
    EXPECT_EQ(tavi.stamp.nanosec, 34u);
    EXPECT_EQ(tavi.frameId, "base_laser");
    EXPECT_GT(toRosLaserScan(scan, Legacy, 0.1, {}, "l").rangeMin, 0.0f);
}

// Seconds round down, so that the unsigned nanoseconds stay between 0 and 999999999. For -1.7 s
// that is -2 s plus 300000000 ns; rounding toward zero would leave -700000000 ns, which the field
// cannot hold.
TEST(ScanToRosTest, TimeFromNanoseconds) {
    struct Case {
        int64_t ns;
        int32_t sec;
        uint32_t nanosec;
    } cases[] = {
        {0, 0, 0}, {1700000000123456789, 1700000000, 123456789}, {-1700000000, -2, 300000000}};
    for (const Case &c : cases) {
        const Time t = timeFromNanoseconds(c.ns);
        EXPECT_EQ(t.sec, c.sec) << c.ns;
        EXPECT_EQ(t.nanosec, c.nanosec) << c.ns;
    }
}
