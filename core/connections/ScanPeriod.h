#pragma once

// The time between scans, from the times of their first blocks: the mean of the first intervals
// (so the nominal value is left behind within a few scans), then a running average of the
// intervals near the current estimate (a lost scan doubles one interval and is ignored); an
// interval far from it that persists for several scans is taken as a new rate.
class ScanPeriod {
public:
    explicit ScanPeriod(double nominalSeconds) : seconds_(nominalSeconds) {}
    double seconds() const { return seconds_; }

    // The first block of a scan arrived at `at` seconds (any fixed origin).
    void onFirstBlock(double at) {
        if (has_) {
            onInterval(at - last_);
        }
        has_ = true;
        last_ = at;
    }

    // Seconds between the first blocks of two consecutive scans.
    void onInterval(double interval) {
        if (interval > 0.2 * seconds_ && interval < 1.6 * seconds_) {
            used_ += used_ < 10 ? 1 : 0;
            seconds_ += (interval - seconds_) / used_;
            outliers_ = 0;
        } else if (interval > 0 && ++outliers_ > 8) {
            seconds_ = interval;
            outliers_ = 0;
        }
    }

private:
    double seconds_;
    double last_ = 0;
    bool has_ = false;
    int outliers_ = 0;
    int used_ = 0;  // intervals averaged so far, up to 10
};
