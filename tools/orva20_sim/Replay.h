#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/recording/RecordingPlayer.h"

namespace orva20_sim {

// A recorded older-family scan stream, served in place of the room: each scan is cut into the
// 24 scan packets of the wire, ranges back into centimetre codes (0 = "no return", infinity =
// "beyond range"), at the pace the scans arrived when they were recorded. Another program's
// recording plays too: its scans are spread over the fewest points per packet that hold them
// (at most 64), when their count is not one the family sends.
class Replay {
public:
    // Empty when `path` can be replayed by this simulator, else the reason in one line.
    // `topic` chooses among several LaserScan topics (default: the first).
    static std::string check(const std::string &path, const std::string &topic = {});

    bool open(const std::string &path, bool loop, const std::string &topic = {});
    // Loads the next scan; false when the recording is over (without loop).
    bool nextScan();
    unsigned pointsPerPacket() const { return points_; }
    // The range codes of the current scan, 24 packets of pointsPerPacket().
    const std::vector<std::uint16_t> &codes() const { return codes_; }
    std::chrono::microseconds packetPeriod() const { return period_; }

private:
    recording::RecordingPlayer player_;
    recording::RecordedScan scan_;
    unsigned points_ = 64;
    std::vector<std::uint16_t> codes_;
    bool resample_ = false;
    std::chrono::microseconds period_{4167};
};

}  // namespace orva20_sim
