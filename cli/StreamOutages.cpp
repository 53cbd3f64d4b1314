/*
 * Keeps the outages in order of time, with at most the last one open. `begin` appends an open
 * entry, `end` closes it, and `summary` adds up the lengths.
 */
#include "cli/StreamOutages.h"

#include <cstdio>

void StreamOutages::begin(Clock::time_point at, const std::string &reason) {
    // Repeated reports of the same loss keep the first start and reason.
    if (!outages_.empty() && outages_.back().open) {
        return;
    }
    outages_.push_back(Outage{at, at, true, reason});
}

void StreamOutages::end(Clock::time_point at) {
    // Without an open outage this does nothing, so it may be called after any scan.
    if (!outages_.empty() && outages_.back().open) {
        outages_.back().end = at;
        outages_.back().open = false;
    }
}

std::string StreamOutages::summary(const std::string &label, Clock::time_point now) const {
    double seconds = 0;
    std::string reasons;
    for (const Outage &o : outages_) {
        // An open outage counts up to `now`: a closed one of 3.0 s and one begun 4.4 s ago give
        // "2, 7.4 s in all".
        seconds += std::chrono::duration<double>((o.open ? now : o.end) - o.start).count();
        if (reasons.find(o.reason) == std::string::npos) {
            reasons += (reasons.empty() ? "" : "; ") + o.reason;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%zu, %.1f s in all", outages_.size(), seconds);
    std::string line = "outages of " + label + ": " + text + " (" + reasons + ")";
    if (!outages_.empty() && outages_.back().open) {
        line += "; lost at the end";
    }
    return line;
}
