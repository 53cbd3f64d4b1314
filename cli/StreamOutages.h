#pragma once

#include <string>
#include <vector>

#include "core/ScanHealth.h"

// The outages of a `stream`: from the moment the stream was taken for lost to the first scan
// after it reconnected, with the reason. A stream that ends while lost leaves the last one open.
class StreamOutages {
public:
    using Clock = ScanHealth::Clock;
    struct Outage {
        Clock::time_point start, end;
        bool open = true;
        std::string reason;
    };

    void begin(Clock::time_point at, const std::string &reason);
    void end(Clock::time_point at);

    size_t count() const { return outages_.size(); }
    const std::vector<Outage> &all() const { return outages_; }
    // "outages of LABEL: 2, 7.4 s in all (no scan for 3.0 s; ...)".
    std::string summary(const std::string &label, Clock::time_point now) const;

private:
    std::vector<Outage> outages_;
};
