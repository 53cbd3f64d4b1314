#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/ScanHealth.h"
#include "core/recording/RecordedScan.h"
#include "core/recording/RecordingWriter.h"
#include "core/recording/ScanRecorder.h"

struct LaserScan;

// One scanner's stream recorded into an MCAP file, the same for `stream --record` and the
// window's "Record": every assembled scan as the LaserScan that `publish` would send, stamped
// with the host time of its first ray (the scanner's clock model where the family has one),
// the scanner named by family, model, serial number, firmware and address, /diagnostics once a
// second and the outages. Scans that could not be assembled leave a gap in the sequence
// numbers. A write that fails (disk full, I/O error, file removed) stops the recording, not the
// stream; failed() turns true at once, for the caller to say.
class StreamRecording {
public:
    // Creates the file and names the scanner; false (error()) when the file cannot be made.
    bool open(const std::string &path, const recording::ScannerIdentity &identity,
              const recording::RecordingOptions &options);
    // The same, returning at once: the file is made on the recorder's own thread (see
    // ScanRecorder::openInBackground), so a slow disk or a FIFO nobody reads holds up no
    // window. A file that cannot be made turns failed() true while opened() stays false.
    void openInBackground(const std::string &path, const recording::ScannerIdentity &identity,
                          const recording::RecordingOptions &options);
    bool opened() const { return recorder_.opened(); }

    // Reading thread. `scan` null: a scan was lost. `stampNs`: the host time of its first ray.
    void onScan(const LaserScan *scan, int64_t stampNs);
    // Whether a second has passed since /diagnostics was last written (any thread), so that a
    // caller takes the health's snapshot only then.
    bool diagnosticsDue() const;
    // Writes /diagnostics when a second has passed. `stamps`: where the stamps come from.
    // One thread at a time.
    void onHealth(const ScanHealth::Snapshot &snapshot, const std::string &stamps);
    // Any thread: the scanner was unreachable from `startNs` to `endNs` (wall clock).
    void recordOutage(int64_t startNs, int64_t endNs, const std::string &reason);
    // After the reading thread has ended: writes the summary; false (error()) when that failed.
    bool close();

    // Any thread: whether a write failed, and what failed ("cannot write hall.mcap: No space
    // left on device; the file keeps the 120 scans before it").
    bool failed() const { return recorder_.failed(); }
    std::string failure() const;
    std::string error() const { return recorder_.error(); }
    uint64_t scansWritten() const { return recorder_.scansWritten(); }
    // Scans the file holds: the count to report.
    uint64_t scansInFile() const { return recorder_.scansInFile(); }
    uint64_t bytesWritten() const { return recorder_.bytesWritten(); }
    // Scans left out because the disk was slower than they came (see ScanRecorder); empty
    // while none is.
    std::string droppedText() const { return recorder_.droppedText(); }
    const recording::ScannerIdentity &identity() const { return identity_; }

private:
    recording::ScannerIdentity identity_;
    recording::ScanRecorder recorder_;
    int channel_ = 0;
    uint64_t sequence_ = 0;  // reading thread
    // The thread that writes /diagnostics:
    std::atomic<int64_t> lastDiagnosticsNs_{0};
    uint64_t lastBlocksLost_ = 0;
};
