#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/recording/RecordingWriter.h"

namespace recording {

// What a streaming program does to record: stamps each assembled scan with its arrival time
// since the start and its sequence number (dropped scans included, so that gaps show) and
// writes it at once. The caller owns the stream; this owns the file.
class ScanRecorder {
public:
    using Clock = std::chrono::steady_clock;

    // Creates the file; `header` names the family, device and writer (its start time is set
    // here).
    bool open(const std::string &path, RecordingHeader header);
    // One assembled scan; `sequence` counts every scan the stream tried, recorded or not.
    // `scannerTimestampUs` is null where the family has no timestamp.
    bool record(const LaserScan &scan, uint64_t sequence, Clock::time_point arrival,
                const uint64_t *scannerTimestampUs = nullptr);
    bool close();

    uint64_t scansWritten() const { return writer_.scansWritten(); }
    uint64_t bytesWritten() const { return writer_.bytesWritten(); }
    const std::string &error() const { return writer_.error(); }

private:
    int64_t sinceStart(Clock::time_point at) const;

    RecordingWriter writer_;
    Clock::time_point start_;
};

}  // namespace recording
