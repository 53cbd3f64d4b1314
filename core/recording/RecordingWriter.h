#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/recording/RecordedScan.h"

namespace recording {

// Writes a recording one record at a time. Every record goes to the operating system as soon
// as it is complete (one write and a flush), so the file survives a crash or kill -9 of the
// recording process with every scan written before it. close() adds the end record and syncs
// the file to disk. One thread at a time.
class RecordingWriter {
public:
    RecordingWriter() = default;
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter &) = delete;
    RecordingWriter &operator=(const RecordingWriter &) = delete;

    // Creates (or replaces) the file and writes the header record (its version fields are
    // the writer's own).
    bool open(const std::string &path, const RecordingHeader &header);
    bool write(const RecordedScan &scan);
    // The same for a scan held elsewhere; `scannerTimestampUs` null when the family has none.
    bool write(uint64_t sequence, int64_t arrivalUs, const uint64_t *scannerTimestampUs,
               const LaserScan &scan);
    // Writes the end record with the time of closing. Safe to call twice.
    bool close(int64_t endUs);

    bool isOpen() const { return file_ != nullptr; }
    uint64_t scansWritten() const { return scans_; }
    uint64_t bytesWritten() const { return bytes_; }
    // What failed, with the file's name: "cannot write rec.qrec: No space left on device".
    const std::string &error() const { return error_; }

private:
    bool emit(uint32_t type);

    std::FILE *file_ = nullptr;
    std::string path_;
    std::string error_;
    std::vector<uint8_t> record_;  // reused: no allocation per scan once warm
    uint64_t scans_ = 0;
    uint64_t bytes_ = 0;
};

// Appends one whole record (framing and CRC) for `payload` to `out`; exposed for tests that
// craft files.
void appendRecord(std::vector<uint8_t> &out, uint32_t type, const std::vector<uint8_t> &payload);

}  // namespace recording
