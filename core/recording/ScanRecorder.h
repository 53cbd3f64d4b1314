#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/recording/RecordingWriter.h"

namespace recording {

// What a streaming program does to record: turns each assembled scan into the LaserScan
// message `publish` sends (same conventions, same bytes), or takes the bytes `publish` sent,
// and writes it with its receipt time;
// adds /diagnostics and outages. Callable from several threads (the reading threads, the
// thread that watches them, the reconnect logic). The caller owns the streams; this owns the
// file.
//
// The file is written on a thread of its own: a call encodes the message and queues it, so
// the compression and writing of a chunk (milliseconds, once a second) never hold up the
// thread that records, nor a scan on its way to DDS. The queue holds up to kQueuedBytes; when
// the disk is slower than the scans for that long, a call either waits for room or, with
// RecordingOptions::dropWhenBehind (live streams), leaves the message out of the file and
// counts it (scansDropped(), messagesDropped(): gaps in the scans' sequence numbers). Metadata
// (scanners, channels, outages) is never left out. A write that fails turns failed() true as
// soon as the writing thread meets it.
class ScanRecorder {
public:
    static constexpr size_t kQueuedBytes = 64u << 20;

    ScanRecorder() = default;
    ~ScanRecorder();
    ScanRecorder(const ScanRecorder &) = delete;
    ScanRecorder &operator=(const ScanRecorder &) = delete;

    // Starts the writing thread, which creates the file and writes its header before anything
    // queued; returns at once, so that a slow disk or a FIFO nobody reads yet (waited for until
    // a reader comes or close()) holds up no caller. Calls queue from now on. A file that
    // cannot be made turns failed() true with opened() false.
    void openInBackground(const std::string &path, const RecordingOptions &options);
    // The same, returning once the file is made: false (error()) when it cannot be.
    bool open(const std::string &path, const RecordingOptions &options);
    // Whether the file has been made and its header written.
    bool opened() const { return opened_; }
    // A scanner to record on `topic` with `frameId`; its index for record(), or -1.
    int addScanner(const ScannerIdentity &identity, const std::string &topic = "/scan",
                   const std::string &frameId = "laser");
    // One assembled scan of `scanner`. `sequence` counts every scan the stream tried, recorded
    // or not; `receiptNs` is when it was received and `firstRayNs` when its first ray was
    // measured (both wall clock, nanoseconds since 1970). False when it is not recorded.
    bool record(int scanner, const LaserScan &scan, uint64_t sequence, int64_t receiptNs,
                int64_t firstRayNs);
    // The same scan already encoded, as it was published (ros2msg::encodeLaserScan of the
    // scanner's frame id, with the stamp `firstRayNs`): these bytes go into the file as they
    // are, so the recording holds what subscribers received, its scan period included.
    bool record(int scanner, std::shared_ptr<const std::vector<uint8_t>> bytes, uint64_t sequence,
                int64_t receiptNs, int64_t firstRayNs);
    // A scanner's outage (link lost at `startNs`, back at `endNs`), for `summary` to report.
    bool recordOutage(int64_t startNs, int64_t endNs, const std::string &reason, int scanner = 0);
    bool recordDiagnostics(int64_t nowNs, const ros2msg::DiagnosticArrayMessage &message);
    // Channels of other messages (see RecordingWriter::addChannel) and their CDR bytes.
    int addChannel(const std::string &topic, const char *typeName, const char *definition);
    bool recordMessage(int channel, int64_t logNs, int64_t publishNs,
                       const std::vector<uint8_t> &bytes);
    // Writes what is queued, the summary and the footer; ends the writing thread.
    bool close();

    uint64_t scansWritten() const;
    // Scans the file holds (see RecordingWriter::scansInFile): the count to report.
    uint64_t scansInFile() const;
    // True once a write to the file failed (disk full, I/O error, file removed): error() says
    // what. The file keeps what it held before; later scans are not recorded.
    bool failed() const { return failed_; }
    uint64_t bytesWritten() const;
    uint64_t messagesDurable() const;
    std::string error() const;
    // Left out of the file because the disk was slower than the scans (dropWhenBehind): scans,
    // and the other messages (/diagnostics, merged scans, clouds).
    uint64_t scansDropped() const { return scansDropped_; }
    uint64_t messagesDropped() const { return messagesDropped_; }
    // Those, for people: "the disk is slower than the scans: 12 scans (and 1 other message)
    // left out of the recording"; empty while none is.
    std::string droppedText() const;

private:
    struct Scanner {
        ScannerIdentity identity;
        std::string topic, frameId;
        int64_t lastStampNs = 0;
        double periodSeconds = 0;  // measured between scans
    };
    // What the writing thread does with the file; false when it failed.
    using Write = std::function<bool(RecordingWriter &)>;
    struct Queued {
        Write write;
        size_t bytes;
    };
    enum class Kind { Metadata, Scan, Message };

    // The writing thread's first step; false when the file was not made.
    bool createFile(const std::string &path, const RecordingOptions &options);
    bool enqueue(Write write, size_t bytes, Kind kind);
    // Appends to the queue; mutex_ is held.
    void pushLocked(Write write, size_t bytes);
    void writeQueued(const std::string &path, const RecordingOptions &options);
    void publish();  // the writer's figures, for the getters

    // Callers' side.
    std::mutex mutex_;
    std::condition_variable queued_, room_, made_;
    std::deque<Queued> queue_;
    size_t queuedBytes_ = 0;
    bool closing_ = false;    // the writing thread is to end once the queue is empty
    bool accepting_ = false;  // open, and not closing
    bool dropWhenBehind_ = false;
    std::vector<Scanner> scanners_;
    int channels_ = 0;
    std::atomic<bool> failed_{false};
    std::atomic<bool> opened_{false};
    bool creating_ = false;  // the writing thread has not made the file yet
    std::atomic<uint64_t> scansDropped_{0}, messagesDropped_{0};

    // The writing thread's (the caller's before it starts and after it ended).
    RecordingWriter writer_;
    std::thread thread_;
    std::string gaveUp_;  // why the file was not made, where the writer does not say

    struct Figures {
        uint64_t scansWritten = 0, scansInFile = 0, bytesWritten = 0, messagesDurable = 0;
        std::string error;
    };
    mutable std::mutex figuresMutex_;
    Figures figures_;
};

}  // namespace recording
