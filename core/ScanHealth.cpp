#include "core/ScanHealth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/LaserScan.h"

namespace {

double secondsBetween(ScanHealth::Clock::time_point from, ScanHealth::Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

ScanHealth::ScanHealth(int blocksPerScan, Clock::time_point start)
    : blocksPerScan_(std::max(1, std::min(blocksPerScan, 64))), start_(start) {}

void ScanHealth::onBlock(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    countBlock(index, false, 0);
}

void ScanHealth::onBlock(int index, double deviceSeconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    countBlock(index, true, deviceSeconds);
}

void ScanHealth::onInvalidBlock() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++totals_.invalidBlocks;
}

void ScanHealth::restart() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (inScan_) {
        ++totals_.scansIncomplete;
    }
    lastIndex_ = -1;
    hasTimestamp_ = false;
    sameStampRun_ = 0;
    periodCount_ = 0;
    periodNext_ = 0;
    inScan_ = false;
    seenMask_ = 0;
    broken_ = false;
}

double ScanHealth::medianPeriod() const {
    if (periodCount_ < 4) {
        return 0;
    }
    std::array<double, 16> sorted = periods_;
    std::sort(sorted.begin(), sorted.begin() + static_cast<long>(periodCount_));
    return sorted[periodCount_ / 2];
}

void ScanHealth::countBlock(int index, bool hasTimestamp, double deviceSeconds) {
    if (index < 0 || index >= blocksPerScan_) {
        ++totals_.invalidBlocks;
        return;
    }
    ++totals_.blocksReceived;
    const int n = blocksPerScan_;

    if (lastIndex_ >= 0 && index != lastIndex_) {
        const int expected = (lastIndex_ + 1) % n;
        const int numberGap = (index - expected + n) % n;
        uint64_t lost = static_cast<uint64_t>(numberGap);
        if (numberGap > 0) {
            ++totals_.numberGaps;
        }
        if (hasTimestamp && hasTimestamp_) {
            // Block numbers repeat every scan, so a loss of whole scans leaves them in order;
            // the timestamps tell how many periods really passed.
            const double delta = deviceSeconds - lastTimestamp_;
            const double period = medianPeriod();
            // A scanner may stamp each scan once, on all its blocks: then the periods kept are
            // scans, and the time only tells whether a scan boundary was crossed more often
            // than the numbers show.
            if (numberGap == 0 && index != 0) {
                sameStampRun_ = delta == 0 ? std::min(sameStampRun_ + 1, kPerScanRun) : 0;
            }
            const bool perScan = sameStampRun_ >= kPerScanRun;
            if (period > 0) {
                const double periods = delta / period;
                const double wholeScans =
                    perScan ? std::round(periods - (index <= lastIndex_ ? 1.0 : 0.0))
                            : std::round((periods - 1.0 - numberGap) / n);
                if (wholeScans >= 1.0) {
                    lost += static_cast<uint64_t>(wholeScans) * static_cast<uint64_t>(n);
                    ++totals_.timestampGaps;
                }
            }
            const double longest = period * (perScan ? 1.5 : n + 0.5);
            if (numberGap == 0 && delta > 0 && (period == 0 || delta < longest)) {
                periods_[periodNext_] = delta;
                periodNext_ = (periodNext_ + 1) % periods_.size();
                periodCount_ = std::min(periodCount_ + 1, periods_.size());
            }
        }
        totals_.blocksLost += lost;
        if (lost > 0 && inScan_) {
            // Blocks of this scan are missing, even when the assembly goes on with the next
            // scan's blocks up to a last block.
            broken_ = true;
        }
    }
    lastIndex_ = index;
    hasTimestamp_ = hasTimestamp;
    lastTimestamp_ = deviceSeconds;

    if (index == 0) {
        if (inScan_) {
            ++totals_.scansIncomplete;  // the scan before never reached its last block
        }
        inScan_ = true;
        seenMask_ = 0;
        broken_ = false;
    }
    if (inScan_) {
        seenMask_ |= uint64_t{1} << index;
    }
}

void ScanHealth::onScan(const LaserScan &scan, Clock::time_point at) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t all = blocksPerScan_ == 64 ? ~uint64_t{0} : (uint64_t{1} << blocksPerScan_) - 1;
    if (seenMask_ == all && !broken_) {
        ++totals_.scansComplete;
    } else {
        ++totals_.scansIncomplete;
    }
    inScan_ = false;
    seenMask_ = 0;
    broken_ = false;
    ++scansDelivered_;

    if (!totals_.hasScan) {
        firstScan_ = at;
    }
    totals_.hasScan = true;
    lastScan_ = at;
    recentScans_.push_back(at);
    while (!recentScans_.empty() && at - recentScans_.front() > kRateWindow) {
        recentScans_.pop_front();
    }

    // One pass for what the totals need from every scan; the median of the last scan waits
    // for someone to read it (publish never does), and its ranges are kept for that.
    // Positive finite floats order as their bit patterns do, so the pass runs on integers
    // without branches: a pattern above 0 and below that of +Inf, read as a signed integer, is
    // neither 0, negative, +Inf nor NaN. Written as plain compares and selects on signed
    // integers (no std::min, no unsigned compare) so that the compiler takes four samples at a
    // time with the SSE2 that every x86-64 has.
    constexpr int32_t kInfinityBits = 0x7F800000;
    int32_t valid = 0;
    int32_t lo = kInfinityBits, hi = 0;
    const float *ranges = scan.ranges.data();
    const size_t count = scan.ranges.size();
    for (size_t i = 0; i < count; ++i) {
        int32_t bits;
        std::memcpy(&bits, ranges + i, sizeof bits);
        const int32_t ok =
            static_cast<int32_t>(bits > 0) & static_cast<int32_t>(bits < kInfinityBits);
        valid += ok;
        const int32_t low = ok ? bits : kInfinityBits;
        const int32_t high = ok ? bits : 0;
        lo = low < lo ? low : lo;
        hi = high > hi ? high : hi;
    }
    float fromBits[2];
    std::memcpy(&fromBits[0], &lo, sizeof lo);
    std::memcpy(&fromBits[1], &hi, sizeof hi);
    const float lowest = valid == 0 ? 0.0f : fromBits[0];
    const float highest = valid == 0 ? 0.0f : fromBits[1];
    lastRanges_.assign(scan.ranges.begin(), scan.ranges.end());
    medianKnown_ = false;
    samples_ += scan.ranges.size();
    validSamples_ += valid;
    totals_.validPercent = scan.ranges.empty() ? 0.0 : 100.0 * valid / scan.ranges.size();
    totals_.totalValidPercent = samples_ == 0 ? 0.0 : 100.0 * validSamples_ / samples_;
    totals_.rangeMin = lowest;
    totals_.rangeMax = highest;
    if (valid == 0) {
        return;
    }
    const bool firstRanges = totals_.totalRangeMax == 0;
    totals_.totalRangeMin = firstRanges ? lowest : std::min(totals_.totalRangeMin, lowest);
    totals_.totalRangeMax = std::max(totals_.totalRangeMax, highest);
}

float ScanHealth::lastMedian() const {
    if (!medianKnown_) {
        scratch_.clear();
        for (float r : lastRanges_) {
            if (r > 0.0f && std::isfinite(r)) {
                scratch_.push_back(r);
            }
        }
        median_ = 0;
        if (!scratch_.empty()) {
            auto middle = scratch_.begin() + static_cast<long>(scratch_.size() / 2);
            std::nth_element(scratch_.begin(), middle, scratch_.end());
            median_ = *middle;
        }
        medianKnown_ = true;
    }
    return median_;
}

ScanHealth::Snapshot ScanHealth::snapshot(Clock::time_point now, bool withMedian) const {
    std::lock_guard<std::mutex> lock(mutex_);
    Snapshot s = totals_;
    s.rangeMedian = withMedian ? lastMedian() : 0.0f;
    s.seconds = secondsBetween(start_, now);
    s.sinceLastScan = secondsBetween(s.hasScan ? lastScan_ : start_, now);
    const auto window = std::min<Clock::duration>(kRateWindow, now - start_);
    size_t recent = 0;
    for (auto t : recentScans_) {
        if (now - t <= kRateWindow) {
            ++recent;
        }
    }
    const double windowSeconds = std::chrono::duration<double>(window).count();
    s.scansPerSecond = windowSeconds > 0.2 ? recent / windowSeconds : 0.0;
    const double span = secondsBetween(firstScan_, lastScan_);
    s.averageScansPerSecond = span > 0 ? (scansDelivered_ - 1) / span : 0.0;
    return s;
}
