// The scanner clock model against simulated scanners: a table of counter units (1 ns to 10 ms
// per tick, some no power of ten) x drift against the host (up to 500 ppm either way) x counter
// start (near 0, just before the 32-bit wrap) x an event mid-stream (none, restart at 0, a jump
// ahead, a pause longer than a 1 ns counter's wrap) x the same value per block or per scan, with
// Gaussian delivery jitter and bursts of late deliveries (seeded, so every run is the same).
// After 2 s of data each scan's stamp is within 1 ms (and half a tick) of its first ray plus
// the least delay, stamps never go backwards, and the learned tick within 0.5 %.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/time/DeviceClock.h"
#include "core/time/LowerHull.h"

namespace {

constexpr int64_t kHostStart = 1790000000000000000;  // ns, CLOCK_REALTIME
constexpr int kBlocks = 8;
constexpr double kScanHz = 15.0;
constexpr double kBlockNs = 1e9 / (kScanHz * kBlocks);
constexpr double kLeastDelayNs = 300e3;  // the transport's fastest delivery
constexpr double kJitterNs = 1e6;        // Gaussian, on top of it
constexpr int64_t kSeconds = 12;
constexpr double kWrap = 4294967296.0;

enum class Event { None, Restart, Jump, Pause };
const char *eventName(Event e) {
    switch (e) {
        case Event::None:
            return "none";
        case Event::Restart:
            return "restart";
        case Event::Jump:
            return "jump";
        case Event::Pause:
            break;
    }
    return "pause";
}

struct Case {
    double nsPerTick;  // nominal
    double ppm;        // the scanner's crystal runs this much fast
    bool nearWrap;
    Event event;
    bool perScan;  // every block of a scan carries its first block's value
    std::string name() const {
        return std::to_string(nsPerTick) + " ns/tick, " + std::to_string(ppm) + " ppm, " +
               (nearWrap ? "near the wrap" : "from 0") + ", " + eventName(event) + ", " +
               (perScan ? "per scan" : "per block");
    }
};

// Delivery times in order (one TCP connection): each block leaves when taken, travels the least
// delay plus Gaussian jitter, and now and then the link holds everything for a while.
class Link {
public:
    explicit Link(uint64_t seed) : random_(seed) {}
    double arrival(double takenNs) {
        if (takenNs >= heldUntilNs_ && uniform() < 0.003) {
            heldUntilNs_ = takenNs + 50e6 + 150e6 * uniform();  // 50 to 200 ms
        }
        double at = takenNs + kLeastDelayNs + std::abs(gaussian()) * kJitterNs;
        at = std::max(at, heldUntilNs_);
        at = std::max(at, lastNs_);
        lastNs_ = at;
        return at;
    }

private:
    double uniform() { return (random_() >> 11) * (1.0 / 9007199254740992.0); }
    double gaussian() {  // Box-Muller: the same numbers on every standard library
        const double u = std::max(uniform(), 1e-300);
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * uniform());
    }
    std::mt19937_64 random_;
    double heldUntilNs_ = 0;
    double lastNs_ = 0;
};

struct Outcome {
    std::vector<double> errorsNs;  // stamp minus first ray, after 2 s
    bool backwards = false;
    double nsPerTick = 0;
    double scanSeconds = 0;  // device time between the first and last scans after 2 s
    double trueScanSeconds = 0;
};

Outcome run(const Case &c, uint64_t seed) {
    DeviceClock clock;
    Link link(seed);
    const double trueNsPerTick = c.nsPerTick / (1.0 + c.ppm * 1e-6);
    const double start = c.nearWrap ? kWrap - 1.5e9 / trueNsPerTick : 1000;
    const double eventNs = 6.5e9;
    double counterOriginNs = 0;  // host time at which the counter read `counterStart`
    double counterStart = start;
    bool evented = false;
    double settlesAt = 2e9;  // 2 s of data, and 0.5 s after an event
    Outcome out;
    int64_t lastStamp = 0;
    double firstTimed = -1, lastTimed = 0, firstTimedNs = 0, lastTimedNs = 0;
    double scanTicks = 0;
    const int64_t blocks = static_cast<int64_t>(kSeconds * kScanHz * kBlocks);
    for (int64_t k = 0; k < blocks; ++k) {
        double taken = k * kBlockNs;
        if (c.event == Event::Pause && taken >= eventNs) {
            taken += 9.5e9;  // longer than the 1 ns counter's wrap (4.3 s)
        }
        if (!evented && taken >= eventNs) {
            evented = true;
            settlesAt = c.event == Event::None ? settlesAt : taken + 0.5e9;
            if (c.event == Event::Restart) {
                counterOriginNs = taken;
                counterStart = 0;
            } else if (c.event == Event::Jump) {
                counterStart += 3e9 / trueNsPerTick;  // 3 s ahead
            }
        }
        const int index = static_cast<int>(k % kBlocks);
        if (index == 0 || !c.perScan) {
            scanTicks = counterStart + std::floor((taken - counterOriginNs) / trueNsPerTick);
        }
        const auto ticks = static_cast<uint32_t>(std::fmod(scanTicks, kWrap));
        const double arrival = link.arrival(taken);
        const DeviceClock::Reading r =
            clock.onBlock(ticks, kHostStart + static_cast<int64_t>(arrival));
        if (index != 0) {
            continue;
        }
        const int64_t stamp = clock.scanStamp(r);
        out.backwards |= stamp <= lastStamp;
        lastStamp = stamp;
        if (taken >= settlesAt) {
            out.errorsNs.push_back(static_cast<double>(stamp - kHostStart) - taken);
            if (r.timed) {
                if (firstTimed < 0) {
                    firstTimed = r.seconds;
                    firstTimedNs = taken;
                }
                lastTimed = r.seconds;
                lastTimedNs = taken;
            }
        }
    }
    out.nsPerTick = clock.secondsPerTick() * 1e9;
    out.scanSeconds = lastTimed - firstTimed;
    out.trueScanSeconds = (lastTimedNs - firstTimedNs) * 1e-9;
    return out;
}

}  // namespace

TEST(DeviceClockTest, StampsFirstRaysOfEveryKindOfCounter) {
    const double units[] = {1, 1e3, 1e4, 25.6e3, 1e6, 1e7, 3.2e3};
    const double drifts[] = {-500, 0, 500};
    const Event events[] = {Event::None, Event::Restart, Event::Jump, Event::Pause};
    uint64_t seed = 1;
    for (double unit : units) {
        std::vector<double> beyond;  // |stamp - first ray - least delay|, every case of the unit
        for (double ppm : drifts) {
            for (bool nearWrap : {false, true}) {
                for (Event event : events) {
                    for (bool perScan : {false, true}) {
                        const Case c{unit, ppm, nearWrap, event, perScan};
                        SCOPED_TRACE(c.name());
                        const Outcome o = run(c, seed++);
                        EXPECT_FALSE(o.backwards);
                        // A coarse counter places a ray within half its tick where its ticks
                        // fall at every phase of the blocks, within a tick where only the
                        // scans carry a value (their phases may repeat every few scans).
                        const double slack = 1e6 + (unit >= 1e6 ? (perScan ? unit : unit / 2) : 0);
                        const auto [lo, hi] =
                            std::minmax_element(o.errorsNs.begin(), o.errorsNs.end());
                        ASSERT_FALSE(o.errorsNs.empty());
                        EXPECT_GE(*lo, -slack);
                        EXPECT_LE(*hi, kLeastDelayNs + slack);
                        for (double e : o.errorsNs) {
                            beyond.push_back(std::abs(e - kLeastDelayNs));
                        }
                        const double trueNsPerTick = unit / (1.0 + ppm * 1e-6);
                        EXPECT_NEAR(o.nsPerTick, trueNsPerTick, 0.005 * trueNsPerTick);
                        if (event == Event::None) {
                            EXPECT_NEAR(o.scanSeconds, o.trueScanSeconds,
                                        0.005 * o.trueScanSeconds);
                        }
                    }
                }
            }
        }
        std::sort(beyond.begin(), beyond.end());
        std::printf(
            "%g ns per tick: stamp error beyond the least delay p50 %.3f ms, p99 %.3f ms, "
            "max %.3f ms\n",
            unit, beyond[beyond.size() / 2] * 1e-6, beyond[beyond.size() * 99 / 100] * 1e-6,
            beyond.back() * 1e-6);
    }
}

// Until the rate is known, and for a counter that stands (constant, or 0) or counts at no
// plausible rate, a scan is stamped with its first block's arrival; the source says which.
TEST(DeviceClockTest, StampsArrivalsWhileTheCounterIsOfNoUse) {
    struct Row {
        const char *name;
        uint32_t (*ticks)(int64_t block);
        const char *learning;  // the description after 0.5 s
        const char *settled;   // after 3 s
    } rows[] = {
        {"zero", [](int64_t) { return 0u; }, "host arrival (learning the scanner's clock)",
         "host arrival (the scanner's timestamps do not advance)"},
        {"constant", [](int64_t) { return 123456u; }, "host arrival (learning the scanner's clock)",
         "host arrival (the scanner's timestamps do not advance)"},
        {"too fast", [](int64_t k) { return static_cast<uint32_t>(k * 50000000); },  // 0.17 ns
         "host arrival (learning the scanner's clock)",
         "host arrival (the scanner's timestamps keep no time)"},
        {"10 us", [](int64_t k) { return static_cast<uint32_t>(k * 833); },
         "host arrival (learning the scanner's clock)", "scanner clock, 1 tick = 10 us"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DeviceClock clock;
        Link link(7);
        for (int64_t k = 0; k < 3 * 120; ++k) {
            const double taken = k * 8.33e6;
            const int64_t arrival = kHostStart + static_cast<int64_t>(link.arrival(taken));
            const DeviceClock::Reading r = clock.onBlock(row.ticks(k), arrival);
            if (k == 60) {
                EXPECT_EQ(clock.description(), row.learning);
            }
            if (clock.source() == DeviceClock::Source::HostArrival) {
                EXPECT_EQ(r.stampNs, arrival);
                EXPECT_FALSE(r.timed);
            }
        }
        EXPECT_EQ(clock.description(), row.settled);
    }
}

// A new connection keeps the learned rate (the same scanner's crystal), and a scanner counting
// in another unit at the same address is learned afresh.
TEST(DeviceClockTest, ANewConnectionKeepsTheRateOrLearnsAnother) {
    for (const double nsPerTick : {1e6, 1.0, 1e3}) {
        SCOPED_TRACE(nsPerTick);
        DeviceClock clock;
        Link link(11);
        int64_t k = 0;
        auto stream = [&](double unit, double seconds) {
            DeviceClock::Reading r;
            for (const int64_t end = k + static_cast<int64_t>(seconds * 120); k < end; ++k) {
                const double taken = k * kBlockNs;
                const auto ticks = static_cast<uint32_t>(
                    static_cast<uint64_t>(std::floor(taken / unit)) & 0xFFFFFFFFu);
                r = clock.onBlock(ticks, kHostStart + static_cast<int64_t>(link.arrival(taken)));
            }
            return r;
        };
        stream(1e3, 3);  // 1 us
        EXPECT_NEAR(clock.secondsPerTick(), 1e-6, 5e-9);
        clock.restart();
        const DeviceClock::Reading r = stream(nsPerTick, 3);
        EXPECT_NEAR(clock.secondsPerTick() * 1e9, nsPerTick, 0.005 * nsPerTick);
        EXPECT_TRUE(r.timed);
        EXPECT_NEAR(static_cast<double>(r.stampNs - kHostStart), (k - 1) * kBlockNs,
                    1.5e6 + nsPerTick / 2);
    }
}

// The clock keeps the hull of two epochs point by point instead of merging their hulls afresh
// for every block: both must be the same points, for arrivals with jitter, late bursts, equal x
// and a split anywhere.
TEST(LowerHullTest, TheHullOfTwoHullsIsTheHullOfAllTheirPoints) {
    std::mt19937 random(7);
    std::normal_distribution<double> jitter(0.0, 1e6);
    std::vector<LowerHull::Point> points;
    double x = 0;
    for (int i = 0; i < 400; ++i) {
        x += (i % 9 == 0) ? 0.0 : 1000.0;  // now and then the same counter value again
        const double late = (i % 50 < 5) ? 2e7 : 0.0;
        points.push_back({x, x * 1250.0 + std::abs(jitter(random)) + late});
    }
    for (size_t split : {size_t{0}, size_t{1}, size_t{9}, size_t{200}, size_t{399}}) {
        LowerHull all, earlier, later;
        for (size_t i = 0; i < points.size(); ++i) {
            all.add(points[i]);
            (i < split ? earlier : later).add(points[i]);
        }
        LowerHull merged;
        for (const LowerHull &part : {earlier, later}) {
            for (const LowerHull::Point &p : part.points())
                merged.add(p);
        }
        ASSERT_EQ(merged.points().size(), all.points().size()) << "split " << split;
        for (size_t i = 0; i < all.points().size(); ++i) {
            EXPECT_EQ(merged.points()[i].x, all.points()[i].x) << "split " << split;
            EXPECT_EQ(merged.points()[i].y, all.points()[i].y) << "split " << split;
        }
    }
}
