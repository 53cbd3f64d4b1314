#include "tools/orva20_sim/Replay.h"

#include <algorithm>
#include <cmath>

#include "core/recording/RecordingSummary.h"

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
    if (!(metres > 0.0f)) {
        return kNoReturn;
    }
    const double code = std::round(static_cast<double>(metres) * 100.0);
    return static_cast<std::uint16_t>(std::min(code, 65535.0));
}

}  // namespace

std::string Replay::check(const std::string &path) {
    recording::RecordingPlayer player;
    if (!player.open(path, false)) {
        return player.error();
    }
    if (player.header().family != Legacy) {
        return path + " holds scans of the " +
               recording::familyDescription(player.header().family) +
               ", and this simulator replays the older family (ORVA-20): use quillon-tavi-sim "
               "--replay " +
               path;
    }
    const size_t samples = player.peek().scan.ranges.size();
    if (samples % kPackets != 0 || samples == 0 || samples / kPackets > kMaxPoints) {
        return path + ": scans of " + std::to_string(samples) +
               " samples cannot be sent as 24 packets of 1 to 64 points";
    }
    return {};
}

bool Replay::open(const std::string &path, bool loop) {
    if (!player_.open(path, loop)) {
        return false;
    }
    points_ = static_cast<unsigned>(player_.peek().scan.ranges.size() / kPackets);
    if (points_ == 0 || points_ > kMaxPoints) {
        return false;
    }
    codes_.assign(static_cast<size_t>(kPackets) * points_, kNoReturn);
    return true;
}

bool Replay::nextScan() {
    int64_t intervalUs = 0;
    if (!player_.next(scan_, intervalUs)) {
        return false;
    }
    period_ = std::chrono::microseconds(std::max<int64_t>(intervalUs / kPackets, 1));
    // A scan of another size than the first is cut or padded with "no return".
    std::fill(codes_.begin(), codes_.end(), kNoReturn);
    const size_t n = std::min(codes_.size(), scan_.scan.ranges.size());
    for (size_t i = 0; i < n; ++i) {
        codes_[i] = rangeCode(scan_.scan.ranges[i]);
    }
    return true;
}

}  // namespace orva20_sim
