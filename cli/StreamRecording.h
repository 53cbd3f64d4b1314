#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/ScanHealth.h"
#include "core/recording/ScanRecorder.h"
#include "core/ros2/DeviceClockSync.h"

class ConnectedDevice;
// `stream --record FILE.mcap`: every assembled scan goes to the recording as it arrives (on
// the reading thread) as the LaserScan that `publish` would send; scans that could not be
// assembled leave a gap in the sequence numbers. Once a second the stream's health goes to
// /diagnostics (watching thread). A write that fails stops the recording, not the stream, and
// is reported once.
class StreamRecording {
public:
    // Creates the file, naming the scanner by family, model, serial number, firmware (TAVI) and
    // address; throws
    // CliError when it cannot. Before streaming: it asks the scanner.
    StreamRecording(const std::string &path, ConnectedDevice &scanner, bool compress);

    // Reading thread. `scan` null: a scan was lost. `timestampUs`: the scanner's time of the
    // scan's first block, where the family has one.
    void onScan(const LaserScan *scan, const uint64_t *timestampUs);
    // Watching thread, at each tick: writes /diagnostics when a second has passed.
    void onHealth(const ScanHealth::Snapshot &snapshot);
    // Any thread: the scanner was unreachable from `startNs` to `endNs` (wall clock).
    void recordOutage(int64_t startNs, int64_t endNs, const std::string &reason);
    // After the reading thread has ended: writes the summary; returns the closing line.
    std::string finish();
    // After the reading thread has ended: the write failure that stopped the recording, or
    // empty.
    const std::string &failure() const { return failure_; }

private:
    std::string path_;
    std::string label_;
    std::string serial_;
    std::string model_;
    recording::ScanRecorder recorder_;
    int channel_ = 0;
    uint64_t sequence_ = 0;
    // Reading thread only:
    ros2msg::DeviceClockSync clock_;
    int64_t lastReceiptNs_ = 0;
    std::string failure_;
    std::atomic<bool> failed_{false};
    // Watching thread only:
    int64_t lastDiagnosticsNs_ = 0;
    uint64_t lastBlocksLost_ = 0;
};
