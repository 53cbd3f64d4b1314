/*
 * Formats a transfer's progress as one line of text, in units of 1000 bytes; speed and time left
 * follow only once both bytes and time have been counted.
 */
#include "core/TransferFigures.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string kilobytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1000.0);
    return text;
}

}  // namespace

std::string transferFigures(std::uint64_t written, std::uint64_t total, double seconds) {
    std::string text = kilobytes(written) + " of " + kilobytes(total);
    const double rate = seconds > 0 ? static_cast<double>(written) / seconds : 0;
    if (rate > 0) {
        char rest[96];
        // The min keeps the unsigned difference from wrapping round when more was written than
        // `total`: the time left is then 0.
        const double left = static_cast<double>(total - std::min(written, total)) / rate;
        std::snprintf(rest, sizeof rest, "  %.1f kB/s  %.0f s left", rate / 1000.0, left);
        text += rest;
    }
    return text;
}
