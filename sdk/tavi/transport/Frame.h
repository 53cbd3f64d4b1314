#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <rapidjson/document.h>

namespace tavi_sdk {

struct ScanNotification;

// Frames on the TCP connection: "15:checksum=0xHHHH," "0:," then the body netstring holding
// one compact JSON object, then CR LF. These functions do no I/O.

// Longest netstring, header or body.
constexpr size_t kMaxNetstringLength = 65535;
// Longest line the reader buffers before it drops it: well above the largest valid frame
// (two maximal netstrings and their headers), small enough that a peer that never sends
// CR LF cannot exhaust memory.
constexpr size_t kMaxFrameLineLength = 256 * 1024;

enum class FrameStatus {
    Message,           // the line held a JSON object; it is in `message`
    ScanNotification,  // the line held a plain scan notification; it is in `scan`
    Empty,             // a valid frame with an empty body: no message, no error
    Rejected,          // the line breaks the frame format, or its body is not a JSON object
    NeedMore,          // no complete line yet
    Overlong,          // a line longer than the limit was dropped
};

// Parses one line without its CR LF (`size` bytes). An unframed line starting with "{" is
// parsed as JSON directly; like a body it may be at most kMaxNetstringLength bytes long.
// Bodies are parsed with parseJson (JsonParser.h): iteratively and to a bounded depth. On
// Message the object is stored in `message`. With `scan`, a body that readScanNotification
// (ScanNotification.h) takes is stored there instead, without a document (ScanNotification).
FrameStatus parseFrameLine(const char *line, size_t size, rapidjson::Document &message,
                           ScanNotification *scan = nullptr);

// Header for a body of `bodySize` bytes with checksum `crc`:
// "15:checksum=0xHHHH,0:,<bodySize>:" (replaces the content of `header`).
void encodeFrameHeader(uint16_t crc, size_t bodySize, std::string &header);
// Trailer after the body: ",\r\n".
constexpr const char *kFrameTrailer = ",\r\n";
// A whole frame around `body`.
std::string encodeFrame(const std::string &body);
// Writes `document` compactly and frames it.
std::string encodeFrame(const rapidjson::Value &document);

// Splits a byte stream into lines and parses each as a frame. Pure: fed by the read loop,
// by tests and by fuzzers. A line that outgrows `maxLineLength` is dropped up to its CR LF.
class FrameReader {
public:
    explicit FrameReader(size_t maxLineLength = kMaxFrameLineLength);

    // Appends received bytes (while dropping an overlong line, bytes up to its CR LF go).
    void append(const char *data, size_t size);
    // Takes the next line out of the buffer and parses it. NeedMore when no whole line is
    // buffered; Overlong once for each line that was dropped. `scan` as for parseFrameLine.
    FrameStatus next(rapidjson::Document &message, ScanNotification *scan = nullptr);

    size_t buffered() const { return buffer_.size() - begin_; }
    size_t droppedLines() const { return droppedLines_; }

private:
    void compact();

    size_t maxLineLength_;
    std::string buffer_;
    size_t begin_ = 0;       // start of the unread line in buffer_
    size_t searchFrom_ = 0;  // offset from begin_ before which no CR LF exists
    bool dropping_ = false;  // inside an overlong line, waiting for its CR LF
    bool dropPendingCr_ = false;
    size_t droppedLines_ = 0;
};

}  // namespace tavi_sdk
