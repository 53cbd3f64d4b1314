#include "core/time/DeviceClock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kWrap = 4294967296.0;
constexpr uint32_t kHalfWrap = 0x80000000u;
// A counter that has not moved for this long and this many blocks is of no use (a scan's
// blocks may share one value, and a pause in the stream is no sign).
constexpr int64_t kFrozenNs = 1000000000;
constexpr int kFrozenBlocks = 32;
// Arrivals earlier than the envelope by this much (plus a tick) mean the counter leapt ahead;
// no delivery is faster than the fastest.
constexpr double kEarlyNs = 20e6;
// Arrivals later than the envelope by this much for this long mean the counter fell behind
// (or the host's clock stepped); a burst of late deliveries is over sooner.
constexpr double kLateNs = 250e6;
constexpr int64_t kLateForNs = 1000000000;
// Each epoch of the envelope spans this much host time; the rate comes from the last two.
constexpr int64_t kEpochNs = 4000000000;
// The counter must have moved this many ticks over the envelope before its rate is taken.
constexpr double kLearnTicks = 16;
// How much faster than the learned rate the envelope may rise between fast deliveries: room
// for the rate's error and a crystal warming up; the rate itself follows the drift.
constexpr double kCreepPpm = 50.0;
// Rates outside these are no scanner's clock (1 ns to 10 ms per tick, with room to spare).
constexpr double kFastestNsPerTick = 0.5;
constexpr double kSlowestNsPerTick = 20e6;

}  // namespace

void DeviceClock::restart() {
    started_ = false;
    frozen_ = false;
    lateSinceNs_ = 0;
}

void DeviceClock::startSegment(uint32_t ticks, int64_t arrivalNs) {
    segmentTicks_ = 0;
    segmentStartNs_ = arrivalNs;
    previous_.clear();
    current_.clear();
    current_.add({0.0, 0.0});
    merged_ = current_;
    epochStartNs_ = arrivalNs;
    envelopeNs_ = 0;
    lateSinceNs_ = 0;
    lastTicks_ = ticks;
    lastChangeNs_ = arrivalNs;
    repeats_ = 0;
}

DeviceClock::Reading DeviceClock::reading(int64_t arrivalNs) const {
    Reading r;
    r.source = source();
    r.timed = trusted();
    r.seconds = seconds_;
    // The envelope follows the start of a tick plus the least delay; the counter value was
    // read anywhere within its tick.
    r.stampNs =
        r.timed ? segmentStartNs_ + std::llround(envelopeNs_ + 0.5 * nsPerTick_) : arrivalNs;
    return r;
}

DeviceClock::Reading DeviceClock::onBlock(uint32_t ticks, int64_t arrivalNs) {
    if (!started_) {
        started_ = true;
        startSegment(ticks, arrivalNs);
        return reading(arrivalNs);
    }
    const uint32_t delta = ticks - lastTicks_;
    // Since the first arrival of the last value: later blocks that repeat it add nothing.
    const int64_t hostElapsed = arrivalNs - lastChangeNs_;
    auto startAfresh = [&] {
        ++discontinuities_;
        // Starting afresh block after block: the counter runs at another rate than the one
        // learned (another scanner at the same address); learn it again.
        restartsInARow_ = current_.points().size() <= 2 ? restartsInARow_ + 1 : 0;
        if (restartsInARow_ >= 3) {
            nsPerTick_ = 0;
            implausible_ = false;
        }
        seconds_ += static_cast<double>(std::max<int64_t>(hostElapsed, 0)) * 1e-9;
        startSegment(ticks, arrivalNs);
        return reading(arrivalNs);
    };
    if (delta == 0) {
        // The same value again: a later block of the same scan, or a counter that stands.
        if (++repeats_ >= kFrozenBlocks && arrivalNs - lastChangeNs_ > kFrozenNs) {
            frozen_ = true;
        }
        return reading(arrivalNs);
    }
    if (frozen_) {
        frozen_ = false;  // it moves again, from anywhere
        return startAfresh();
    }
    double steps = delta;
    if (nsPerTick_ > 0) {
        // A pause longer than half a wrap: the host's clock tells how many wraps it hid.
        const double expected = static_cast<double>(hostElapsed) / nsPerTick_;
        if (expected > kHalfWrap) {
            steps += std::max(0.0, std::round((expected - steps) / kWrap)) * kWrap;
        }
        const double arrival = static_cast<double>(arrivalNs - segmentStartNs_);
        if (envelopeNs_ + steps * nsPerTick_ - arrival > kEarlyNs + nsPerTick_) {
            return startAfresh();  // restarted, or leapt ahead
        }
    } else if (delta >= kHalfWrap) {
        return startAfresh();  // went backwards
    }
    lastChangeNs_ = arrivalNs;
    repeats_ = 0;
    segmentTicks_ += static_cast<int64_t>(steps);
    const double arrival = static_cast<double>(arrivalNs - segmentStartNs_);
    if (nsPerTick_ > 0) {
        const double step = steps * nsPerTick_;
        seconds_ += step * 1e-9;
        envelopeNs_ = std::min(arrival, envelopeNs_ + step * (1.0 + kCreepPpm * 1e-6));
        if (arrival - envelopeNs_ <= kLateNs) {
            lateSinceNs_ = 0;
        } else if (lateSinceNs_ == 0) {
            lateSinceNs_ = arrivalNs;
        } else if (arrivalNs - lateSinceNs_ > kLateForNs) {
            return startAfresh();  // fell behind, or the host's clock stepped
        }
    } else {
        seconds_ += static_cast<double>(std::max<int64_t>(hostElapsed, 0)) * 1e-9;
        envelopeNs_ = arrival;
    }
    current_.add({static_cast<double>(segmentTicks_), arrival});
    merged_.add({static_cast<double>(segmentTicks_), arrival});
    lastTicks_ = ticks;
    learn(arrivalNs);
    return reading(arrivalNs);
}

void DeviceClock::learn(int64_t arrivalNs) {
    const LowerHull &hull = merged_;
    const LowerHull::Point &first = hull.points().front();
    const LowerHull::Point &last = hull.points().back();
    double slope = 0;
    if (last.y - first.y < kLearnNs || last.x - first.x < kLearnTicks || !hull.middleSlope(slope)) {
        return;
    }
    implausible_ = !(slope >= kFastestNsPerTick && slope <= kSlowestNsPerTick);
    if (!implausible_) {
        if (nsPerTick_ == 0) {
            envelopeNs_ = last.y;  // from the arrivals (see above) to the counter
            for (const LowerHull::Point &p : hull.points()) {
                envelopeNs_ = std::min(envelopeNs_, p.y + (last.x - p.x) * slope);
            }
        }
        nsPerTick_ = slope;
    }
    if (arrivalNs - epochStartNs_ >= kEpochNs) {
        previous_ = current_;
        current_.clear();
        current_.add(previous_.points().back());
        merged_ = previous_;  // the hull of both: the new epoch holds just its last point
        epochStartNs_ = arrivalNs;
    }
}

int64_t DeviceClock::scanStamp(const Reading &firstBlock) {
    lastScanStampNs_ = std::max(firstBlock.stampNs, lastScanStampNs_ + 1);
    return lastScanStampNs_;
}

std::string DeviceClock::description() const {
    if (trusted()) {
        char text[64];
        if (nsPerTick_ < 999.5) {
            std::snprintf(text, sizeof text, "scanner clock, 1 tick = %.4g ns", nsPerTick_);
        } else if (nsPerTick_ < 999500) {
            std::snprintf(text, sizeof text, "scanner clock, 1 tick = %.4g us", nsPerTick_ * 1e-3);
        } else {
            std::snprintf(text, sizeof text, "scanner clock, 1 tick = %.4g ms", nsPerTick_ * 1e-6);
        }
        return text;
    }
    if (frozen_) {
        return "host arrival (the scanner's timestamps do not advance)";
    }
    if (implausible_) {
        return "host arrival (the scanner's timestamps keep no time)";
    }
    return "host arrival (learning the scanner's clock)";
}
