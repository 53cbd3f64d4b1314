#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/ScanHealth.h"
#include "core/recording/ScanRecorder.h"

class ConnectedDevice;
// `stream --record FILE.mcap`: every assembled scan goes to the recording as it arrives (on
// the reading thread) as the LaserScan that `publish` would send; scans that could not be
// assembled leave a gap in the sequence numbers. Once a second the stream's health goes to
// /diagnostics (watching thread). A write that fails (disk full, I/O error, file removed) stops
// the recording, not the stream; failed() turns true at once, for the watching thread to say.
class StreamRecording {
public:
    // Creates the file, naming the scanner by family, model, serial number, firmware (TAVI) and
    // address; throws
    // CliError when it cannot. Before streaming: it asks the scanner.
    StreamRecording(const std::string &path, ConnectedDevice &scanner, bool compress);

    // Reading thread. `scan` null: a scan was lost. `stampNs`: the host time of its first ray
    // (ScannerStream's).
    void onScan(const LaserScan *scan, int64_t stampNs);
    // Watching thread, at each tick: writes /diagnostics when a second has passed. `stamps`:
    // where the stamps come from.
    void onHealth(const ScanHealth::Snapshot &snapshot, const std::string &stamps);
    // Any thread: the scanner was unreachable from `startNs` to `endNs` (wall clock).
    void recordOutage(int64_t startNs, int64_t endNs, const std::string &reason);
    // After the reading thread has ended: writes the summary; returns the closing line, with
    // the scans the file holds.
    std::string finish();
    // Any thread: whether a write failed, and what failed ("cannot write hall.mcap: No space
    // left on device; the file keeps the 120 scans before it").
    bool failed() const { return recorder_.failed(); }
    std::string failure() const;

private:
    std::string path_;
    std::string label_;
    std::string serial_;
    std::string model_;
    recording::ScanRecorder recorder_;
    int channel_ = 0;
    uint64_t sequence_ = 0;
    // Reading thread only:
    // Watching thread only:
    int64_t lastDiagnosticsNs_ = 0;
    uint64_t lastBlocksLost_ = 0;
};
