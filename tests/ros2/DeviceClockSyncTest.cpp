// Stamps from device timestamps: the least delay wins, a slower device clock is followed,
// the 2^32 microsecond wrap is crossed, stamps never go backwards, restarts resynchronise.

#include <cstdint>

#include <gtest/gtest.h>

#include "core/ros2/DeviceClockSync.h"

using ros2msg::DeviceClockSync;

namespace {
constexpr int64_t kHostStart = 1700000000000000000;  // ns
constexpr int64_t kPeriodNs = 33333000;

// A device whose clock starts at `deviceStartUs` and runs `ppm` slow against the host; block i
// is taken at host time kHostStart + i * period and arrives `delayNs(i)` later.
struct Device {
    uint32_t deviceStartUs;
    double ppm;
    uint32_t deviceUs(int64_t i) const {
        const double us = double(i * kPeriodNs) * (1.0 - ppm * 1e-6) / 1000.0;
        return deviceStartUs + static_cast<uint32_t>(static_cast<int64_t>(us));
    }
};
}  // namespace

TEST(DeviceClockSyncTest, ConvergesOnTheLeastDelayAndFollowsDrift) {
    struct Case {
        uint32_t startUs;
        double ppm;
    } cases[] = {{1000, 0}, {0xFFF00000u, 0}, {5, 200}, {0xFFFF0000u, -200}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ppm);
        const Device device{c.startUs, c.ppm};
        DeviceClockSync sync;
        int64_t last = 0;
        for (int64_t i = 0; i < 30 * 120; ++i) {  // two minutes at 30 Hz
            const int64_t taken = kHostStart + i * kPeriodNs;
            const int64_t delay = 200000 + (i % 7 == 0 ? 0 : 3000000);  // 0.2 ms, often 3.2
            const int64_t stamp = sync.toHost(device.deviceUs(i), taken + delay);
            ASSERT_GT(stamp, last) << i;
            last = stamp;
            // Late by the least delay, plus what the offset may rise (500 ppm) and the clocks
            // part (200 ppm) over the six periods between two fast deliveries.
            if (i > 30) {
                ASSERT_NEAR(double(stamp), double(taken + 200000), 150000.0) << i;
            }
        }
    }
}

TEST(DeviceClockSyncTest, RestartOrClockStepResynchronises) {
    DeviceClockSync sync;
    sync.toHost(5000000, kHostStart);
    EXPECT_EQ(sync.toHost(5033333, kHostStart + 33333000), kHostStart + 33333000);
    // The device restarted: its counter starts again near zero.
    const int64_t afterRestart = kHostStart + 5000000000;
    EXPECT_EQ(sync.toHost(100, afterRestart), afterRestart);
    EXPECT_EQ(sync.toHost(33433, afterRestart + 33333000), afterRestart + 33333000);
}
