// Health accounting of a scan stream, fed scripted blocks with explicit times: lost blocks
// by number and by timestamp (whole scans that leave the numbers in order), no false losses
// when the scan rate changes, complete and incomplete scans, rate, valid share and ranges.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/LaserScan.h"
#include "core/ScanHealth.h"
#include "core/time/DeviceClock.h"

namespace {

using Clock = ScanHealth::Clock;
using std::chrono::milliseconds;

constexpr int kBlocks = 8;
constexpr uint32_t kPeriodUs = 4167;  // 30 Hz, 8 blocks per scan

LaserScan scanOf(std::vector<float> ranges) {
    LaserScan scan{};
    scan.ranges = std::move(ranges);
    return scan;
}

// Feeds blocks numbered from `first` with timestamps one period apart, skipping those in
// `skip` (absolute block counters), delivering a scan at every last block.
struct Feeder {
    ScanHealth health{kBlocks, Clock::time_point{}};
    Clock::time_point now{};
    uint64_t counter = 0;
    uint32_t period = kPeriodUs;
    uint32_t timestamp = 0;
    bool perScan = false;  // every block carries the time of its scan's first block

    void blocks(uint64_t count, std::initializer_list<uint64_t> skip = {}) {
        for (uint64_t i = 0; i < count; ++i, ++counter) {
            now += std::chrono::microseconds(period);
            timestamp += period;
            if (std::find(skip.begin(), skip.end(), counter) != skip.end()) {
                continue;
            }
            const int index = static_cast<int>(counter % kBlocks);
            const uint32_t stamp = perScan ? timestamp - index * period : timestamp;
            health.onBlock(index, stamp * 1e-6);
            if (index == kBlocks - 1) {
                health.onScan(scanOf({1.0f, 2.0f, 3.0f, 0.0f}), now);
            }
        }
    }
};

TEST(ScanHealthTest, CountsGapsInBlockNumbersAndIncompleteScans) {
    Feeder f;
    f.blocks(40, {11, 12, 20});  // two gaps: blocks 3-4 of scan 1, block 4 of scan 2
    const ScanHealth::Snapshot s = f.health.snapshot(f.now);
    EXPECT_EQ(s.blocksReceived, 37u);
    EXPECT_EQ(s.blocksLost, 3u);
    EXPECT_EQ(s.numberGaps, 2u);
    EXPECT_EQ(s.timestampGaps, 0u);
    EXPECT_EQ(s.scansComplete, 3u);
    EXPECT_EQ(s.scansIncomplete, 2u);
}

TEST(ScanHealthTest, AGapAcrossTheEndOfAScanMakesItIncomplete) {
    Feeder f;
    f.blocks(40, {14, 15, 16});  // blocks 6 and 7 of scan 1 and block 0 of scan 2
    const ScanHealth::Snapshot s = f.health.snapshot(f.now);
    EXPECT_EQ(s.blocksLost, 3u);
    EXPECT_EQ(s.numberGaps, 1u);
    // Scan 1's blocks 0-5 and scan 2's blocks 1-7 fill every slot, yet they are no scan.
    EXPECT_EQ(s.scansComplete, 3u);
    EXPECT_EQ(s.scansIncomplete, 1u);
}

TEST(ScanHealthTest, TimestampsRevealWholeScansLostBetweenBlocksInOrder) {
    Feeder f;
    f.blocks(40);
    f.counter += 16;  // two whole scans never arrive: the numbers stay in order
    f.timestamp += 16 * kPeriodUs;
    f.now += std::chrono::microseconds(16 * kPeriodUs);
    f.blocks(24);
    const ScanHealth::Snapshot s = f.health.snapshot(f.now);
    EXPECT_EQ(s.blocksLost, 16u);
    EXPECT_EQ(s.numberGaps, 0u);
    EXPECT_EQ(s.timestampGaps, 1u);
    EXPECT_EQ(s.scansIncomplete, 0u);  // whole scans went missing; none arrived in part
}

TEST(ScanHealthTest, AGapInNumbersAndAWholeScanBesidesCountsBoth) {
    Feeder f;
    f.blocks(40);
    f.counter += 10;  // a scan and two blocks
    f.timestamp += 10 * kPeriodUs;
    f.now += std::chrono::microseconds(10 * kPeriodUs);
    f.blocks(24);
    const ScanHealth::Snapshot s = f.health.snapshot(f.now);
    EXPECT_EQ(s.blocksLost, 10u);
    EXPECT_EQ(s.numberGaps, 1u);
    EXPECT_EQ(s.timestampGaps, 1u);
}

TEST(ScanHealthTest, ASlowerScanRateIsNoLoss) {
    Feeder f;
    f.blocks(64);
    f.period = kPeriodUs * 3;  // 30 Hz to 10 Hz
    f.blocks(64);
    const ScanHealth::Snapshot s = f.health.snapshot(f.now);
    EXPECT_EQ(s.blocksLost, 0u);
    EXPECT_EQ(s.timestampGaps, 0u);
}

TEST(ScanHealthTest, OneStampPerScanCountsWholeScansLostAndNoneElse) {
    Feeder f;
    f.perScan = true;
    f.blocks(160, {83});  // a block within a scan
    f.counter += 16;      // two whole scans
    f.timestamp += 16 * kPeriodUs;
    f.now += std::chrono::microseconds(16 * kPeriodUs);
    f.blocks(80);
    f.counter += 13;  // a whole scan and the first five blocks of the next
    f.timestamp += 13 * kPeriodUs;
    f.now += std::chrono::microseconds(13 * kPeriodUs);
    f.blocks(80);
    const ScanHealth::Snapshot s = f.health.snapshot(f.now);
    EXPECT_EQ(s.blocksLost, 1u + 16u + 13u);
    EXPECT_EQ(s.numberGaps, 2u);
    EXPECT_EQ(s.timestampGaps, 2u);
}

// The counter wraps (and restarts) in the clock model; its time line goes on without a break.
TEST(ScanHealthTest, TimestampsThatWrapOrRestartAreNoLoss) {
    for (const uint32_t tick : {1u, 10u}) {  // microseconds
        SCOPED_TRACE(tick);
        ScanHealth health(kBlocks, Clock::time_point{});
        DeviceClock clock;
        uint32_t t = std::numeric_limits<uint32_t>::max() - 200 * kPeriodUs / tick;
        int timed = 0;
        for (int i = 0; i < 1200; ++i, t += kPeriodUs / tick) {
            if (i == 700) {
                t = 0;  // the scanner rebooted and streams on
            }
            const DeviceClock::Reading r =
                clock.onBlock(t, 1800000000000000000 + i * kPeriodUs * 1000);
            if (r.timed) {
                health.onBlock(i % kBlocks, r.seconds);
                ++timed;
            } else {
                health.onBlock(i % kBlocks);
            }
        }
        EXPECT_GT(timed, 900);
        EXPECT_EQ(health.snapshot(Clock::time_point{}).blocksLost, 0u);
    }
}

TEST(ScanHealthTest, InvalidBlocksAndNumbersOutOfRangeAreCountedApart) {
    ScanHealth health(24, Clock::time_point{});
    health.onInvalidBlock();
    health.onBlock(24);
    health.onBlock(0);
    const ScanHealth::Snapshot s = health.snapshot(Clock::time_point{});
    EXPECT_EQ(s.invalidBlocks, 2u);
    EXPECT_EQ(s.blocksReceived, 1u);
    EXPECT_EQ(s.blocksLost, 0u);
}

TEST(ScanHealthTest, RateValidShareRangesAndSilence) {
    const Clock::time_point start{};
    ScanHealth health(1, start);
    const float inf = std::numeric_limits<float>::infinity();
    for (int i = 1; i <= 90; ++i) {  // 30 Hz for 3 s
        const auto at = start + milliseconds(i * 1000 / 30);
        health.onBlock(0);
        health.onScan(scanOf({0.5f, 4.0f, 0.0f, inf, 2.0f}), at);
    }
    const auto last = start + milliseconds(3000);
    ScanHealth::Snapshot s = health.snapshot(last);
    EXPECT_NEAR(s.scansPerSecond, 30.0, 0.6);
    EXPECT_NEAR(s.averageScansPerSecond, 30.0, 0.1);
    EXPECT_EQ(s.scansComplete, 90u);
    EXPECT_DOUBLE_EQ(s.validPercent, 60.0);
    EXPECT_FLOAT_EQ(s.rangeMin, 0.5f);
    EXPECT_FLOAT_EQ(s.rangeMedian, 2.0f);
    EXPECT_FLOAT_EQ(s.rangeMax, 4.0f);
    EXPECT_NEAR(s.sinceLastScan, 0.0, 1e-9);

    s = health.snapshot(last + milliseconds(2500));
    EXPECT_EQ(s.scansPerSecond, 0.0);
    EXPECT_NEAR(s.sinceLastScan, 2.5, 1e-9);
}

// The median is worked out when read: it must be the last scan's, however many scans came
// since the last reading, and a scan without returns gives zeros.
TEST(ScanHealthTest, RangeFiguresFollowTheLastScanBetweenReadings) {
    const Clock::time_point start{};
    ScanHealth health(1, start);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    health.onScan(scanOf({1.0f, 2.0f, 3.0f}), start);
    EXPECT_FLOAT_EQ(health.snapshot(start).rangeMedian, 2.0f);
    health.onScan(scanOf({9.0f, 7.0f, 8.0f}), start);
    health.onScan(scanOf({6.0f, nan, 0.0f, 5.0f, 4.0f}), start);
    ScanHealth::Snapshot s = health.snapshot(start);
    EXPECT_FLOAT_EQ(s.rangeMedian, 5.0f);
    EXPECT_FLOAT_EQ(s.rangeMin, 4.0f);
    EXPECT_FLOAT_EQ(s.rangeMax, 6.0f);
    EXPECT_FLOAT_EQ(s.totalRangeMin, 1.0f);
    EXPECT_FLOAT_EQ(s.totalRangeMax, 9.0f);
    EXPECT_FLOAT_EQ(health.snapshot(start).rangeMedian, 5.0f);
    health.onScan(scanOf({0.0f, nan}), start);
    s = health.snapshot(start);
    EXPECT_FLOAT_EQ(s.rangeMedian, 0.0f);
    EXPECT_FLOAT_EQ(s.rangeMin, 0.0f);
    EXPECT_FLOAT_EQ(s.rangeMax, 0.0f);
    EXPECT_DOUBLE_EQ(s.validPercent, 0.0);
}

// The range figures are taken several samples at a time: every kind of sample without a
// return, at every place and in scans of every length around a multiple of four, must count
// as it does one by one.
TEST(ScanHealthTest, SamplesWithoutAReturnCountNowhereWhereverTheyStand) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const std::vector<float> kinds = {0.0f, -0.0f, -1.0f, inf, -inf, nan, -nan};
    const Clock::time_point start{};
    for (size_t length = 1; length <= 10; ++length) {
        for (size_t at = 0; at < length; ++at) {
            for (float kind : kinds) {
                std::vector<float> ranges(length);
                for (size_t i = 0; i < length; ++i)
                    ranges[i] = 1.0f + static_cast<float>((i * 7) % 5);  // 1 to 5
                ranges[at] = kind;
                ranges[(at + 1) % length] = length > 1 ? tiny : kind;
                float lowest = inf, highest = 0;
                size_t valid = 0;
                for (float r : ranges) {
                    if (r > 0.0f && r < inf) {
                        ++valid;
                        lowest = std::min(lowest, r);
                        highest = std::max(highest, r);
                    }
                }
                ScanHealth health(1, start);
                health.onScan(scanOf(ranges), start);
                const ScanHealth::Snapshot s = health.snapshot(start);
                const std::string where = "length " + std::to_string(length) + " at " +
                                          std::to_string(at) + " kind " + std::to_string(kind);
                EXPECT_DOUBLE_EQ(s.validPercent, 100.0 * valid / length) << where;
                EXPECT_EQ(s.rangeMin, valid ? lowest : 0.0f) << where;
                EXPECT_EQ(s.rangeMax, valid ? highest : 0.0f) << where;
            }
        }
    }
}

TEST(ScanHealthTest, SilenceBeforeTheFirstScanCountsFromTheStart) {
    const Clock::time_point start = Clock::time_point{} + milliseconds(100);
    ScanHealth health(8, start);
    const ScanHealth::Snapshot s = health.snapshot(start + milliseconds(2100));
    EXPECT_FALSE(s.hasScan);
    EXPECT_NEAR(s.sinceLastScan, 2.1, 1e-9);
}

}  // namespace

TEST(ScanHealthTest, ARestartedConnectionCountsNothingLostAndKeepsTheTotals) {
    Feeder f;
    f.blocks(20);  // two whole scans, half of a third
    f.health.restart();
    // The restarted scanner's clock and block numbers start again.
    f.timestamp = 5;
    f.counter = 0;
    f.blocks(16);
    const ScanHealth::Snapshot s = f.health.snapshot(f.now);
    EXPECT_EQ(s.blocksLost, 0u);
    EXPECT_EQ(s.timestampGaps, 0u);
    EXPECT_EQ(s.blocksReceived, 36u);
    EXPECT_EQ(s.scansComplete, 4u);
    EXPECT_EQ(s.scansIncomplete, 1u);  // the one the old connection left half done
}
