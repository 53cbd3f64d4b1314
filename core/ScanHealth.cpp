#include "core/ScanHealth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "core/LaserScan.h"

namespace {

// What one pass over a scan's ranges gives: the samples with a return (above 0 and finite)
// and their extremes (0 when there are none).
struct RangeSummary {
    uint64_t valid = 0;
    float lowest = 0;
    float highest = 0;
};

// Summarises `ranges` and copies them to `copy` in the same pass (the copy keeps the last
// scan for its median, worked out only when read). Positive finite floats order as their bit
// patterns do, and a NaN fails every comparison, so the figures are those of plain compares.
RangeSummary summarise(const float *ranges, size_t count, float *copy) {
    constexpr int32_t kInfinityBits = 0x7F800000;
    size_t i = 0;
    uint64_t valid = 0;
    int32_t lo = kInfinityBits, hi = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // Four at a time: a sample without a return (not 0 < r < +Inf) becomes a NaN, which
    // min and max with the NaN first pass over (they return their second operand).
    const __m128 zero = _mm_setzero_ps();
    const __m128 infinity = _mm_castsi128_ps(_mm_set1_epi32(kInfinityBits));
    __m128 low = infinity, high = zero;
    __m128i misses = _mm_setzero_si128();
    const size_t whole = count / 4 * 4;
    for (; i < whole; i += 4) {
        const __m128 r = _mm_loadu_ps(ranges + i);
        _mm_storeu_ps(copy + i, r);
        const __m128 miss = _mm_or_ps(_mm_cmpnlt_ps(zero, r), _mm_cmpnlt_ps(r, infinity));
        misses = _mm_sub_epi32(misses, _mm_castps_si128(miss));
        const __m128 candidate = _mm_or_ps(r, miss);
        low = _mm_min_ps(candidate, low);
        high = _mm_max_ps(candidate, high);
    }
    alignas(16) int32_t lanes[4], lows[4], highs[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), misses);
    _mm_store_si128(reinterpret_cast<__m128i *>(lows), _mm_castps_si128(low));
    _mm_store_si128(reinterpret_cast<__m128i *>(highs), _mm_castps_si128(high));
    valid = whole;
    for (int k = 0; k < 4; ++k) {
        valid -= static_cast<uint32_t>(lanes[k]);
        lo = lows[k] < lo ? lows[k] : lo;
        hi = highs[k] > hi ? highs[k] : hi;
    }
#endif
    for (; i < count; ++i) {
        copy[i] = ranges[i];
        int32_t bits;
        std::memcpy(&bits, ranges + i, sizeof bits);
        if (bits > 0 && bits < kInfinityBits) {
            ++valid;
            lo = bits < lo ? bits : lo;
            hi = bits > hi ? bits : hi;
        }
    }
    RangeSummary summary;
    summary.valid = valid;
    if (valid > 0) {
        std::memcpy(&summary.lowest, &lo, sizeof lo);
        std::memcpy(&summary.highest, &hi, sizeof hi);
    }
    return summary;
}

double secondsBetween(ScanHealth::Clock::time_point from, ScanHealth::Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

// At most 64 blocks, because seenMask_ has one bit for each; at least 1, because countBlock
// divides by this number.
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
    const auto middle = sorted.begin() + static_cast<long>(periodCount_ / 2);
    std::nth_element(sorted.begin(), middle, sorted.begin() + static_cast<long>(periodCount_));
    return *middle;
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
    lastRanges_.resize(scan.ranges.size());
    const RangeSummary summary =
        summarise(scan.ranges.data(), scan.ranges.size(), lastRanges_.data());
    const uint64_t valid = summary.valid;
    const float lowest = summary.lowest;
    const float highest = summary.highest;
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
