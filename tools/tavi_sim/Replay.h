#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/recording/RecordingPlayer.h"

namespace tavi_sim {

// A recorded newer-family scan stream, served block by block in place of the synthetic room:
// each scan is cut into the 8 blocks of the wire, ranges back into 2 mm units, at the pace the
// scans arrived when they were recorded. Each client's stream plays the file from its start.
// Another program's recording (LaserScan of some other scanner) plays too: its scans are spread
// over the fewest points per block that hold them, when their count is not one the family sends.
class Replay {
public:
    // Empty when `path` can be replayed by this simulator, else the reason in one line (a
    // recording of the older family, a scan size the newer family cannot send, a bad file).
    // `topic` chooses among several LaserScan topics (default: the first).
    static std::string check(const std::string &path, const std::string &topic = {});

    bool open(const std::string &path, bool loop, const std::string &topic = {});
    // Loads the next scan; false when the recording is over (without loop).
    bool nextScan();
    unsigned pointsPerBlock() const { return points_; }
    // Ranges (2 mm units, 0 = no return) and intensities of block 0..7 of the current scan.
    void block(unsigned index, uint16_t *ranges, uint8_t *intensities) const;
    std::chrono::microseconds blockPeriod() const { return period_; }

private:
    recording::RecordingPlayer player_;
    recording::RecordedScan scan_;
    unsigned points_ = 288;
    std::vector<uint16_t> codes_;
    std::vector<uint8_t> intensities_;
    bool resample_ = false;
    std::chrono::microseconds period_{8333};
};

}  // namespace tavi_sim
