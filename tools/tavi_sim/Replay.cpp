/*
 * Turns recorded scans into blocks of range codes and intensities. open() fixes the points per
 * block from the first scan, nextScan() converts a whole scan into two arrays, and block() copies
 * slices of them, so the calls must come in that order. check() applies the same size rule through
 * a player of its own and leaves no state behind.
 */
#include "tools/tavi_sim/Replay.h"

#include <algorithm>
#include <cmath>

#include "core/recording/RecordingSummary.h"
#include "core/recording/ScanResampler.h"
#include "sdk/tavi/transport/Datagram.h"

namespace tavi_sim {
namespace {

constexpr unsigned kBlocks = 8;
constexpr double kRangeUnit = 0.002;  // metre per range code

uint16_t rangeCode(float metres) {
    // The negated comparison also catches NaN, which is false in any ordering; the second test is
    // there for positive infinity.
    if (!(metres > 0.0f) || !std::isfinite(metres)) {
        return 0;  // no return (the family has no code for "beyond range")
    }
    // 1.234 m becomes 617. From 131.07 m up the code stays at 65535, since converting a larger
    // double to 16 bits would be undefined.
    const double code = std::round(static_cast<double>(metres) / kRangeUnit);
    return static_cast<uint16_t>(std::min(code, 65535.0));
}

// The points per block for `samples` per scan: the same when the family can send them, else
// (another scanner's recording) the fewest that hold them all, at most 288.
unsigned pointsFor(size_t samples, bool exact) {
    if (samples % kBlocks == 0 &&
        tavi_sdk::isValidPointCount(static_cast<unsigned>(samples / kBlocks))) {
        return static_cast<unsigned>(samples / kBlocks);
    }
    // Zero tells the caller that a scan of a known scanner does not fit; such scans are never
    // resampled.
    if (exact) {
        return 0;
    }
    // For 1000 samples, 96 points give only 768 places, so 144 points with 1152 places are chosen.
    // Above 2304 samples the result is 288 and the scan is thinned.
    for (unsigned points : {96u, 144u, 192u, 288u}) {
        if (samples <= points * kBlocks) {
            return points;
        }
    }
    return 288;
}

}  // namespace

std::string Replay::check(const std::string &path, const std::string &topic) {
    recording::RecordingPlayer player;
    if (!player.open(path, false, topic)) {
        return player.error();
    }
    const recording::ScannerIdentity &scanner = player.header().scanner;
    if (scanner.known && scanner.family != Tavi) {
        return path + " holds scans of the " + recording::familyDescription(scanner.family) +
               ", and this simulator replays the newer family (TAVI): use quillon-orva20-sim "
               "--replay " +
               path;
    }
    const size_t samples = player.peek().scan.ranges.size();
    if (pointsFor(samples, scanner.known) == 0) {
        return path + ": scans of " + std::to_string(samples) +
               " samples cannot be sent as 8 blocks of 96, 144, 192 or 288 points";
    }
    return {};
}

bool Replay::open(const std::string &path, bool loop, const std::string &topic) {
    if (!player_.open(path, loop, topic)) {
        return false;
    }
    const size_t samples = player_.peek().scan.ranges.size();
    const bool exact = player_.header().scanner.known;
    points_ = pointsFor(samples, exact);
    // 1000 foreign samples are spread over 1152 places; a count that already equals the places is
    // copied one to one.
    resample_ = !exact && points_ * kBlocks != samples;
    codes_.assign(static_cast<size_t>(kBlocks) * points_, 0);
    intensities_.assign(codes_.size(), 0);
    return points_ != 0;
}

bool Replay::nextScan() {
    int64_t intervalUs = 0;
    if (!player_.next(scan_, intervalUs)) {
        return false;
    }
    // An interval of 66664 us gives 8333 us per block. The lower bound keeps the period positive
    // when two scans carry the same time.
    period_ = std::chrono::microseconds(std::max<int64_t>(intervalUs / kBlocks, 1));
    const auto &ranges = scan_.scan.ranges;
    const auto &recorded = scan_.scan.intensities;
    std::fill(codes_.begin(), codes_.end(), 0);
    std::fill(intensities_.begin(), intensities_.end(), 0);
    if (resample_) {
        // Another scanner's scan, spread over the sample count this family sends.
        for (size_t i = 0; i < codes_.size() && !ranges.empty(); ++i) {
            const size_t from = recording::resampledIndex(i, codes_.size(), ranges.size());
            codes_[i] = rangeCode(ranges[from]);
            // A recording may have fewer intensities than ranges, or none; the missing ones are
            // sent as 0.
            intensities_[i] = from < recorded.size() ? recorded[from] : 0;
        }
        return true;
    }
    // A scan of another size than the first is cut or padded with "no return".
    const size_t n = std::min(codes_.size(), ranges.size());
    for (size_t i = 0; i < n; ++i) {
        codes_[i] = rangeCode(ranges[i]);
        intensities_[i] = i < recorded.size() ? recorded[i] : 0;
    }
    return true;
}

void Replay::block(unsigned index, uint16_t *ranges, uint8_t *intensities) const {
    // With 288 points, block 3 starts at entry 864.
    const size_t first = static_cast<size_t>(index) * points_;
    for (size_t i = 0; i < points_; ++i) {
        ranges[i] = codes_[first + i];
        intensities[i] = intensities_[first + i];
    }
}

}  // namespace tavi_sim
