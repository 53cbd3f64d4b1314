#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/recording/RecordedScan.h"

namespace recording {

// Reads a recording one scan at a time with a fixed amount of memory (one record), whatever
// the file's length. Records of types it does not know are skipped; a file that is not a
// recording, is damaged or ends inside a record gives one clear error, after every complete
// scan before the damage.
class RecordingReader {
public:
    enum class Status {
        Ok,
        Unreadable,          // cannot open or read the file
        Foreign,             // not a Quillon recording
        UnsupportedVersion,  // a newer major version of the format
        Truncated,           // ends inside a record (the recorder was cut short mid-write)
        Damaged,             // a record fails its check or cannot be parsed
    };
    enum class Next { Scan, End, Error };

    RecordingReader() = default;
    ~RecordingReader();
    RecordingReader(const RecordingReader &) = delete;
    RecordingReader &operator=(const RecordingReader &) = delete;

    // Opens the file and reads its signature and header record.
    bool open(const std::string &path);
    const RecordingHeader &header() const { return header_; }

    // The next scan; End at the end of the file; Error (see status() and error()) when the
    // rest of the file cannot be read. `scan` keeps its vectors' capacity between calls.
    Next next(RecordedScan &scan);
    // Back to the first scan (for a replay that loops).
    bool rewind();

    Status status() const { return status_; }
    // One line, with the file's name, saying what is wrong and how far the file was good.
    const std::string &error() const { return error_; }
    // True once the end record was read: the recorder closed the file itself.
    bool closedCleanly() const { return endSeen_; }
    // From the end record (when closedCleanly()).
    int64_t endUs() const { return endUs_; }
    uint64_t scansRead() const { return scansRead_; }
    uint64_t recordsSkipped() const { return skipped_; }

private:
    enum class Read { Record, Eof, Error };
    Read readRecord(uint32_t &type);
    bool fail(Status status, const std::string &what);
    bool parseHeader();
    bool parseScan(RecordedScan &scan);

    std::FILE *file_ = nullptr;
    std::string path_;
    RecordingHeader header_;
    std::vector<uint8_t> payload_;
    uint64_t offset_ = 0;        // of the next record
    uint64_t recordOffset_ = 0;  // of the record just read
    uint64_t firstRecord_ = 0;   // after the header record
    Status status_ = Status::Ok;
    std::string error_;
    bool endSeen_ = false;
    int64_t endUs_ = 0;
    uint64_t scansRead_ = 0;
    uint64_t skipped_ = 0;
};

}  // namespace recording
