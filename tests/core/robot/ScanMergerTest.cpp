#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "SyntheticScan.h"
#include "core/robot/Pose.h"
#include "core/robot/ScanMerger.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
using Clock = robot::ScanMerger::Clock;

robot::MergeSettings oneDegreeBins() {
    robot::MergeSettings s;
    s.angleMin = -kPi;
    s.angleMax = kPi - kDeg;
    s.angleIncrement = kDeg;
    s.period = 0.1;
    s.maxLate = 0.05;
    return s;
}

size_t binOf(double deg) {
    return static_cast<size_t>(std::lround(deg + 180.0));
}

}  // namespace

// Two scanners at opposite corners, one of them upside down, see one wall each; the merge puts
// both walls where they are in the robot's frame, stamps it with the older first ray and keeps
// every point in the cloud.
TEST(ScanMerger, PlacesEachScannerWithItsPoseAndStampsTheOldestData) {
    robot::ScanMerger merger(oneDegreeBins());
    const robot::Pose front{"base_link", 0.5, 0.0, 0.1, 0, 0, 0};
    const robot::Pose rear{"base_link", -0.5, 0.0, 0.1, kPi, 0, kPi};  // upside down, backwards
    const int a = merger.addInput("front", front.transform());
    const int b = merger.addInput("rear", rear.transform());
    const auto now = Clock::now();
    // Front: a wall at x = 2.5, seen at 0 degrees 2 m ahead (three rays 1 degree apart).
    merger.add(a, syntheticScan({2.0f, 2.0f / float(std::cos(kDeg)), 0.0f}, 0, 1, {100, 110, 0}),
               1'000'000'000, 0.1, now);
    // Rear: turned around and upside down, its ray at 0 degrees points along -x; a wall at x = -3.
    merger.add(b, syntheticScan({2.5f}, 0, 1), 900'000'000, 0.1, now);

    robot::MergedScan m;
    ASSERT_TRUE(merger.merge(now, m));
    EXPECT_EQ(m.inputs, 2u);
    EXPECT_EQ(m.stampNs, 900'000'000);
    ASSERT_EQ(m.ranges.size(), 360u);
    EXPECT_NEAR(m.ranges[binOf(0)], 2.5, 1e-6);
    EXPECT_NEAR(m.ranges[binOf(-180)], 3.0, 1e-6);
    ASSERT_EQ(m.intensities.size(), 360u);  // one scanner has intensities
    EXPECT_EQ(m.intensities[binOf(0)], 100.0f);
    EXPECT_EQ(m.intensities[binOf(-180)], 0.0f);
    ASSERT_EQ(m.points.size(), 3u);  // the front's no-return ray is no point
    EXPECT_NEAR(m.points[1].x, 2.5, 1e-5);
    EXPECT_NEAR(m.points[1].y, 2.0 * std::tan(kDeg), 1e-5);
    EXPECT_NEAR(m.points[2].x, -3.0, 1e-5);
    EXPECT_NEAR(m.points[2].y, 0.0, 1e-5);
    EXPECT_NEAR(m.points[2].z, 0.1, 1e-6);
    // Each point carries its own ray's time: 1 degree of a 0.1 s turn after the first ray.
    EXPECT_EQ(m.points[0].timeNs, 1'000'000'000);
    EXPECT_NEAR(double(m.points[1].timeNs - m.points[0].timeNs), 0.1e9 / 360.0, 1.0);
}

// Several points in one bin: the scan keeps the nearest, the cloud every one.
TEST(ScanMerger, ABinKeepsTheNearestAndTheCloudKeepsAll) {
    robot::MergeSettings s = oneDegreeBins();
    s.angleIncrement = 10 * kDeg;
    s.angleMax = kPi - s.angleIncrement;
    robot::ScanMerger merger(s);
    const int a = merger.addInput("a", robot::Pose{}.transform());
    const auto now = Clock::now();
    merger.add(a, syntheticScan({3.0f, 1.5f, 2.0f, 4.0f}, -1.5, 1), 5, 0.1,
               now);  // all within +-5 deg
    robot::MergedScan m;
    ASSERT_TRUE(merger.merge(now, m));
    EXPECT_EQ(m.points.size(), 4u);
    EXPECT_EQ(m.binsFilled, 1u);
    EXPECT_NEAR(m.ranges[18], 1.5, 1e-6);
}

// A scanner that stalls leaves the merge once its newest scan is older than one period plus
// the lateness allowed; the merged stamp is then the others' data.
TEST(ScanMerger, AStalledScannerLeavesAfterOnePeriod) {
    robot::ScanMerger merger(oneDegreeBins());
    const int a = merger.addInput("a", robot::Pose{}.transform());
    const int b = merger.addInput("b", robot::Pose{}.transform());
    const auto t0 = Clock::now();
    merger.add(a, syntheticScan({1.0f}, 0, 1), 100, 0.1, t0);
    merger.add(b, syntheticScan({1.0f}, 90, 1), 50, 0.1, t0);
    robot::MergedScan m;
    ASSERT_TRUE(merger.merge(t0 + std::chrono::milliseconds(140), m));
    EXPECT_EQ(m.inputs, 2u);
    EXPECT_EQ(m.stampNs, 50);
    merger.add(a, syntheticScan({1.0f}, 0, 1), 200, 0.1, t0 + std::chrono::milliseconds(100));
    ASSERT_TRUE(merger.merge(t0 + std::chrono::milliseconds(160), m));
    EXPECT_EQ(m.inputs, 1u);
    EXPECT_EQ(m.stampNs, 200);
    const auto status = merger.status(t0 + std::chrono::milliseconds(160));
    ASSERT_EQ(status.size(), 2u);
    EXPECT_TRUE(status[0].present);
    EXPECT_FALSE(status[1].present);
    EXPECT_NEAR(status[1].sinceLastScan, 0.16, 1e-9);
    EXPECT_FALSE(merger.merge(t0 + std::chrono::seconds(1), m));
}
