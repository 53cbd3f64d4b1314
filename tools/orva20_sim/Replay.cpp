/*
 * Turns recorded scans into the range codes that are sent as 24 packets per revolution. open()
 * settles the points per packet from the first scan, and each nextScan() call then fills the same
 * buffer with one scan and derives the packet period from the recorded interval. check() opens a
 * separate player and puts the reason for a refusal into words.
 */
#include "tools/orva20_sim/Replay.h"

#include <algorithm>
#include <cmath>

#include "core/recording/RecordingSummary.h"
#include "core/recording/ScanResampler.h"

namespace orva20_sim {
namespace {

constexpr unsigned kPackets = 24;
constexpr unsigned kMaxPoints = 64;
constexpr std::uint16_t kNoReturn = 0x4E44;
constexpr std::uint16_t kBeyondRange = 0x544F;

std::uint16_t rangeCode(float metres) {
    if (std::isinf(metres) && metres > 0) {
        return kBeyondRange;
    }
    // Negated so that NaN lands here too, along with zero, negatives and minus infinity.
    if (!(metres > 0.0f)) {
        return kNoReturn;
    }
    const double code = std::round(static_cast<double>(metres) * 100.0);
    // Capped before the cast, since a larger value does not fit 16 bits: 1.234 m gives 123, 700 m
    // gives 65535.
    return static_cast<std::uint16_t>(std::min(code, 65535.0));
}

// The points per packet for `samples` per scan: the same when the family can send them, else
// (another scanner's recording) the fewest that hold them all, at most 64.
unsigned pointsFor(size_t samples, bool exact) {
    // 1080 samples give 45 points per packet. 1000 is no multiple of 24: a known scanner's
    // recording is refused with 0, another's gets (1000 + 23) / 24 = 42 points, so 1008 codes.
    if (samples % kPackets == 0 && samples != 0 && samples / kPackets <= kMaxPoints) {
        return static_cast<unsigned>(samples / kPackets);
    }
    if (exact) {
        return 0;
    }
    return static_cast<unsigned>(
        std::min<size_t>(kMaxPoints, std::max<size_t>(1, (samples + kPackets - 1) / kPackets)));
}

}  // namespace

std::string Replay::check(const std::string &path, const std::string &topic) {
    recording::RecordingPlayer player;
    if (!player.open(path, false, topic)) {
        return player.error();
    }
    const recording::ScannerIdentity &scanner = player.header().scanner;
    if (scanner.known && scanner.family != Legacy) {
        return path + " holds scans of the " + recording::familyDescription(scanner.family) +
               ", and this simulator replays the older family (ORVA-20): use quillon-tavi-sim "
               "--replay " +
               path;
    }
    const size_t samples = player.peek().scan.ranges.size();
    if (pointsFor(samples, scanner.known) == 0) {
        return path + ": scans of " + std::to_string(samples) +
               " samples cannot be sent as 24 packets of 1 to 64 points";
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
    if (points_ == 0) {
        return false;
    }
    resample_ = !exact && points_ * kPackets != samples;
    codes_.assign(static_cast<size_t>(kPackets) * points_, kNoReturn);
    return true;
}

bool Replay::nextScan() {
    int64_t intervalUs = 0;
    if (!player_.next(scan_, intervalUs)) {
        return false;
    }
    // A 100 ms interval gives 4166 us per packet; the floor of 1 keeps the packet timer moving
    // when the interval is zero.
    period_ = std::chrono::microseconds(std::max<int64_t>(intervalUs / kPackets, 1));
    // Clears the last scan's codes, which would otherwise show through behind a shorter scan.
    std::fill(codes_.begin(), codes_.end(), kNoReturn);
    const auto &ranges = scan_.scan.ranges;
    if (resample_) {
        // Another scanner's scan, spread over the sample count this family sends.
        for (size_t i = 0; i < codes_.size() && !ranges.empty(); ++i) {
            codes_[i] =
                rangeCode(ranges[recording::resampledIndex(i, codes_.size(), ranges.size())]);
        }
        return true;
    }
    // A scan of another size than the first is cut or padded with "no return".
    const size_t n = std::min(codes_.size(), scan_.scan.ranges.size());
    for (size_t i = 0; i < n; ++i) {
        codes_[i] = rangeCode(scan_.scan.ranges[i]);
    }
    return true;
}

}  // namespace orva20_sim
