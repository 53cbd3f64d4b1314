#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

struct LaserScan;

// Health of one scan stream, from the blocks as they arrive and the scans assembled from them:
// scan rate, complete and incomplete scans, blocks lost (gaps in the block numbers, and whole
// scans missing between two timestamps where the family has timestamps), invalid blocks, the
// share of samples with a return and the spread of their ranges. Times are passed in, so the
// accounting is the same under test as on the wire. One thread feeds it, any thread may take
// a snapshot.
class ScanHealth {
public:
    using Clock = std::chrono::steady_clock;

    // Scan rate over this much of the recent past.
    static constexpr std::chrono::milliseconds kRateWindow{2000};

    struct Snapshot {
        double seconds = 0;                // since the stream started
        double scansPerSecond = 0;         // over the rate window
        double averageScansPerSecond = 0;  // first to last scan
        uint64_t scansComplete = 0;        // every block arrived
        uint64_t scansIncomplete = 0;      // delivered with blocks missing, or given up
        uint64_t blocksReceived = 0;
        uint64_t blocksLost = 0;     // by block numbers and timestamps
        uint64_t numberGaps = 0;     // places where block numbers jumped
        uint64_t timestampGaps = 0;  // places where whole scans went missing in between
        uint64_t invalidBlocks = 0;  // blocks that failed their check
        bool hasScan = false;
        double sinceLastScan = 0;      // seconds since the last scan, or since the start
        double validPercent = 0;       // last scan: samples with a return
        double totalValidPercent = 0;  // every scan
        float rangeMin = 0, rangeMedian = 0, rangeMax = 0;  // last scan, samples with a return
        float totalRangeMin = 0, totalRangeMax = 0;
    };

    ScanHealth(int blocksPerScan, Clock::time_point start);

    // A block that passed its check, with its number (0 .. blocksPerScan - 1).
    void onBlock(int index);
    // The same with the scanner's time of the block in seconds, as its clock model gives it
    // (DeviceClock: unwrapped, in the counter's learned unit).
    void onBlock(int index, double deviceSeconds);
    void onBlock(int index, uint32_t) = delete;  // a raw counter value has no unit
    // A block that failed its check.
    void onInvalidBlock();
    // A new connection to the scanner: its block numbers and timestamps start afresh (a
    // restarted scanner's clock starts again), so nothing before counts as lost; the totals
    // stay. A scan in progress counts as incomplete.
    void restart();
    // A scan assembled from the blocks since the last block 0.
    void onScan(const LaserScan &scan, Clock::time_point at);

    // `withMedian` false leaves rangeMedian at 0: the median costs a pass over the last scan's
    // ranges, which a caller that looks several times a second and shows it seldom saves.
    Snapshot snapshot(Clock::time_point now, bool withMedian = true) const;

private:
    void countBlock(int index, bool hasTimestamp, double deviceSeconds);
    double medianPeriod() const;
    // The median of the last scan's ranges with a return, worked out on first reading.
    float lastMedian() const;

    const int blocksPerScan_;
    const Clock::time_point start_;
    mutable std::mutex mutex_;
    Snapshot totals_;

    int lastIndex_ = -1;
    bool hasTimestamp_ = false;
    double lastTimestamp_ = 0;
    // Consecutive blocks of a scan in order with the same time; this many, and the scanner
    // stamps once per scan (a coarse counter repeats a value now and then, not every time).
    static constexpr int kPerScanRun = 64;
    int sameStampRun_ = 0;
    std::array<double, 16> periods_{};  // recent block-to-block times, seconds
    size_t periodCount_ = 0;
    size_t periodNext_ = 0;

    bool inScan_ = false;
    uint64_t seenMask_ = 0;
    bool broken_ = false;  // blocks of the scan in progress went missing
    std::deque<Clock::time_point> recentScans_;
    Clock::time_point firstScan_, lastScan_;
    uint64_t scansDelivered_ = 0;
    uint64_t samples_ = 0, validSamples_ = 0;
    std::vector<float> lastRanges_;
    mutable std::vector<float> scratch_;
    mutable bool medianKnown_ = true;
    mutable float median_ = 0;
};
