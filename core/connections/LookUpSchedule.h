#pragma once

#include <algorithm>
#include <chrono>

// When DNS-SD is asked again where a discovered scanner is while its stream does not deliver
// (the host may have a new address without a new announcement): at once, or `kFirst` after a
// start(), then doubling the wait up to every `kLongest`; from `kFirst` again once it streams.
class LookUpSchedule {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFirst{2000};
    static constexpr std::chrono::milliseconds kLongest{8000};

    // A first connection: its look-up is due `kFirst` from now, should it not come by then.
    void start(Clock::time_point now) {
        next_ = now + kFirst;
        period_ = kFirst;
    }
    // The stream delivers: the waits after the next look-up start from `kFirst` again.
    void streaming() { period_ = kFirst; }
    // True when a look-up is due now; the one after it is due a doubled period later.
    bool due(Clock::time_point now) {
        if (now < next_) {
            return false;
        }
        next_ = now + period_;
        period_ = std::min<Clock::duration>(2 * period_, kLongest);
        return true;
    }

private:
    Clock::time_point next_{};
    Clock::duration period_ = kFirst;
};
