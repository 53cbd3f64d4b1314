#pragma once

#include <cstdint>

namespace ros2msg {

// Maps a scanner's timestamps (microseconds, wrapping at 2^32) to host time (nanoseconds of
// CLOCK_REALTIME) for the stamp of a scan's first ray.
//
// Each timestamp arrives some transport delay after the device took it, so host arrival minus
// device time over-estimates the offset by that delay. The offset kept is the smallest seen,
// which converges on the fastest delivery; so that it follows a device clock slower than the
// host's, it may rise by at most kMaxDriftPpm of the device time elapsed. Stamps are therefore
// late by the least transport delay seen (well under a millisecond on a LAN, a few on USB)
// plus the drift not yet followed. They never go backwards: a stamp that would is placed 1 ns
// after the previous one. A jump the drift cannot explain (device restarted, its counter
// moved backwards, host clock stepped by more than kResyncNs) starts afresh from the next
// arrival.
class DeviceClockSync {
public:
    static constexpr double kMaxDriftPpm = 500.0;
    static constexpr int64_t kResyncNs = 1000000000;

    // The host time of `deviceUs`, seen on arrival of its block at `hostArrivalNs`.
    int64_t toHost(uint32_t deviceUs, int64_t hostArrivalNs);
    // Forget the device (a new connection).
    void reset() { started_ = false; }

private:
    bool started_ = false;
    uint32_t lastDeviceUs_ = 0;
    int64_t deviceNs_ = 0;  // unwrapped device time
    int64_t lastArrivalNs_ = 0;
    int64_t offsetNs_ = 0;  // host minus device
    int64_t lastStampNs_ = 0;
};

}  // namespace ros2msg
