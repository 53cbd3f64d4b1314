#pragma once

#include <cstdint>
#include <string>

#include "core/time/LowerHull.h"

// A scanner's block counter, turned into time. The counter's unit is not known (anything from
// 1 ns to 10 ms per tick, not necessarily a power of ten): the clock learns it from the host's
// arrival times, as the slope of the envelope of the fastest deliveries over the last 4 to 8 s,
// so it follows the counter's drift against the host. It unwraps the 32-bit counter (also over
// pauses longer than a wrap, once the rate is known), and starts afresh from the host's clock
// when the counter restarts, jumps, or arrivals stay far later than it says for a second; the
// rate stays, unless the counter breaks it block after block (then it is learned again).
//
// Stamps (CLOCK_REALTIME, nanoseconds) map a counter value to the fastest delivery seen, rising
// with the counter and by at most 500 ppm more: late by the least transport delay, within half
// a tick. Until the rate is known, and while the counter is of no use (stays the same for a
// second, or counts at no plausible rate), a block is stamped with its arrival.
//
// The same counter value on every block of a scan is fine: its later blocks arrive later and
// teach nothing. One thread feeds it.
class DeviceClock {
public:
    enum class Source { HostArrival, Scanner };

    static constexpr double kMaxDriftPpm = 500.0;
    // The rate is taken once the envelope spans this much host time.
    static constexpr int64_t kLearnNs = 1000000000;

    struct Reading {
        int64_t stampNs = 0;  // the host time of the block's counter value
        bool timed = false;   // `seconds` is the scanner's time (else the rate is not known)
        double seconds = 0;   // the scanner's time on a line that never breaks (s)
        Source source = Source::HostArrival;
    };

    // A block whose counter reads `ticks`, arrived at `arrivalNs` (CLOCK_REALTIME).
    Reading onBlock(uint32_t ticks, int64_t arrivalNs);
    // The stamp of a scan's first ray from its first block's reading: never earlier than the
    // scan stamped before.
    int64_t scanStamp(const Reading &firstBlock);

    // A new connection: the counter starts afresh, the rate stays (the same scanner's crystal).
    void restart();

    Source source() const { return trusted() ? Source::Scanner : Source::HostArrival; }
    // Host arrival only because the rate is not known yet.
    bool learning() const { return nsPerTick_ == 0 && !frozen_ && !implausible_; }
    // Seconds per tick, 0 while unknown.
    double secondsPerTick() const { return nsPerTick_ * 1e-9; }
    // Where stamps come from, for people: "scanner clock, 1 tick = 10.00 us", "host arrival
    // (learning the scanner's clock)".
    std::string description() const;
    // Restarts, jumps and steps of the counter seen (not counting wraps).
    uint64_t discontinuities() const { return discontinuities_; }

private:
    bool trusted() const { return nsPerTick_ > 0 && !frozen_ && !implausible_; }
    void startSegment(uint32_t ticks, int64_t arrivalNs);
    void learn(int64_t arrivalNs);
    Reading reading(int64_t arrivalNs) const;

    bool started_ = false;
    uint32_t lastTicks_ = 0;
    int64_t lastChangeNs_ = 0;  // arrival when the counter last moved
    int repeats_ = 0;           // blocks since, with the same value
    bool frozen_ = false;       // the counter has not moved for a second
    bool implausible_ = false;  // its rate is outside any scanner's

    // The current segment: counter unwrapped from its first block, host times from its arrival.
    int64_t segmentTicks_ = 0;
    int64_t segmentStartNs_ = 0;
    LowerHull previous_, current_;  // epochs of the envelope
    // The hull of both, kept point by point: points come in increasing x, so adding each to it
    // gives what merging the two hulls afresh would.
    LowerHull merged_;
    int64_t epochStartNs_ = 0;

    double nsPerTick_ = 0;
    double envelopeNs_ = 0;    // host time (from segmentStartNs_) of the fastest delivery line now
    int64_t lateSinceNs_ = 0;  // arrivals far later than the envelope since then (0: none)
    double seconds_ = 0;
    int64_t lastScanStampNs_ = 0;
    uint64_t discontinuities_ = 0;
    int restartsInARow_ = 0;
};
