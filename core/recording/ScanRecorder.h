#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/recording/RecordingWriter.h"

namespace recording {

// What a streaming program does to record: turns each assembled scan into the LaserScan
// message `publish` sends (same conventions, same bytes) and writes it with its receipt time;
// adds /diagnostics and outages. Callable from several threads (the reading threads, the
// thread that watches them, the reconnect logic): one lock around the file. The caller owns
// the streams; this owns the file.
class ScanRecorder {
public:
    bool open(const std::string &path, const RecordingOptions &options);
    // A scanner to record on `topic` with `frameId`; its index for record(), or -1.
    int addScanner(const ScannerIdentity &identity, const std::string &topic = "/scan",
                   const std::string &frameId = "laser");
    // One assembled scan of `scanner`. `sequence` counts every scan the stream tried, recorded
    // or not; `receiptNs` is when it was received and `firstRayNs` when its first ray was
    // measured (both wall clock, nanoseconds since 1970).
    bool record(int scanner, const LaserScan &scan, uint64_t sequence, int64_t receiptNs,
                int64_t firstRayNs);
    // A scanner's outage (link lost at `startNs`, back at `endNs`), for `summary` to report.
    bool recordOutage(int64_t startNs, int64_t endNs, const std::string &reason, int scanner = 0);
    bool recordDiagnostics(int64_t nowNs, const ros2msg::DiagnosticArrayMessage &message);
    // Channels of other messages (see RecordingWriter::addChannel) and their CDR bytes.
    int addChannel(const std::string &topic, const char *typeName, const char *definition);
    bool recordMessage(int channel, int64_t logNs, int64_t publishNs,
                       const std::vector<uint8_t> &bytes);
    bool close();

    uint64_t scansWritten() const;
    // Scans the file holds (see RecordingWriter::scansInFile): the count to report.
    uint64_t scansInFile() const;
    // True once a write to the file failed (disk full, I/O error, file removed): error() says
    // what. The file keeps what it held before; later scans are not recorded.
    bool failed() const;
    uint64_t bytesWritten() const;
    uint64_t messagesDurable() const;
    std::string error() const;

private:
    struct Scanner {
        ScannerIdentity identity;
        std::string topic, frameId;
        int64_t lastStampNs = 0;
        double periodSeconds = 0;  // measured between scans
    };

    mutable std::mutex mutex_;
    RecordingWriter writer_;
    std::vector<Scanner> scanners_;
};

}  // namespace recording
