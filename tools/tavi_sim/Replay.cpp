#include "tools/tavi_sim/Replay.h"

#include <algorithm>
#include <cmath>

#include "core/recording/RecordingSummary.h"
#include "sdk/tavi/transport/Datagram.h"

namespace tavi_sim {
namespace {

constexpr unsigned kBlocks = 8;
constexpr double kRangeUnit = 0.002;  // metre per range code

uint16_t rangeCode(float metres) {
    if (!(metres > 0.0f) || !std::isfinite(metres)) {
        return 0;  // no return (the family has no code for "beyond range")
    }
    const double code = std::round(static_cast<double>(metres) / kRangeUnit);
    return static_cast<uint16_t>(std::min(code, 65535.0));
}

}  // namespace

std::string Replay::check(const std::string &path) {
    recording::RecordingPlayer player;
    if (!player.open(path, false)) {
        return player.error();
    }
    if (player.header().family != Tavi) {
        return path + " holds scans of the " +
               recording::familyDescription(player.header().family) +
               ", and this simulator replays the newer family (TAVI): use quillon-orva20-sim "
               "--replay " +
               path;
    }
    const size_t samples = player.peek().scan.ranges.size();
    if (samples % kBlocks != 0 ||
        !tavi_sdk::isValidPointCount(static_cast<unsigned>(samples / kBlocks))) {
        return path + ": scans of " + std::to_string(samples) +
               " samples cannot be sent as 8 blocks of 96, 144, 192 or 288 points";
    }
    return {};
}

bool Replay::open(const std::string &path, bool loop) {
    if (!player_.open(path, loop)) {
        return false;
    }
    points_ = static_cast<unsigned>(player_.peek().scan.ranges.size() / kBlocks);
    codes_.assign(static_cast<size_t>(kBlocks) * points_, 0);
    return true;
}

bool Replay::nextScan() {
    int64_t intervalUs = 0;
    if (!player_.next(scan_, intervalUs)) {
        return false;
    }
    period_ = std::chrono::microseconds(std::max<int64_t>(intervalUs / kBlocks, 1));
    // A scan of another size than the first is cut or padded with "no return".
    std::fill(codes_.begin(), codes_.end(), 0);
    const size_t n = std::min(codes_.size(), scan_.scan.ranges.size());
    for (size_t i = 0; i < n; ++i) {
        codes_[i] = rangeCode(scan_.scan.ranges[i]);
    }
    return true;
}

void Replay::block(unsigned index, uint16_t *ranges, uint8_t *intensities) const {
    const size_t first = static_cast<size_t>(index) * points_;
    const auto &recorded = scan_.scan.intensities;
    for (size_t i = 0; i < points_; ++i) {
        ranges[i] = codes_[first + i];
        intensities[i] = first + i < recorded.size() ? recorded[first + i] : 0;
    }
}

}  // namespace tavi_sim
