/*
 * Turns lines of the scanner connection into messages and wraps outgoing JSON bodies in the same
 * frame format. Received bytes enter through FrameReader::append, and next cuts the buffer at CR
 * LF and passes each line to parseFrameLine, which walks the header netstrings, checks the body's
 * CRC and leaves the body to parseObject. Both calls share the buffer and the dropping state, so a
 * caller appends a chunk and then calls next until it returns NeedMore. The encoding functions
 * keep no state; the header they write has the form that readPlainHeaders recognises without the
 * general loop.
 */
#include "sdk/tavi/transport/Frame.h"

#include <climits>
#include <cstring>
#include <string_view>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "sdk/tavi/transport/Crc16.h"
#include "sdk/tavi/transport/JsonParser.h"
#include "sdk/tavi/transport/ScanNotification.h"

namespace tavi_sdk {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A cursor over one line; every read is bounds-checked.
struct Cursor {
    const char *data;
    size_t size;
    size_t pos = 0;

    void skipSpace() {
        while (pos < size && isSpace(data[pos]))
            ++pos;
    }
    bool readChar(char &c) {
        if (pos >= size)
            return false;
        c = data[pos++];
        return true;
    }
    // A decimal netstring length: optional "+", digits. Fails above kMaxNetstringLength.
    bool readLength(size_t &length) {
        if (pos < size && data[pos] == '+')
            ++pos;
        size_t value = 0;
        size_t digits = 0;
        while (pos < size && data[pos] >= '0' && data[pos] <= '9') {
            value = value * 10 + size_t(data[pos] - '0');
            // Checked after every digit, so the value cannot overflow however many digits follow:
            // "65535" passes, "65536" fails on its last digit.
            if (value > kMaxNetstringLength)
                return false;
            ++pos;
            ++digits;
        }
        length = value;
        return digits > 0;
    }
};

// The checksum value, read like std::stoi(value, nullptr, 16): leading white space, a sign,
// an optional 0x prefix, at least one hex digit, trailing text ignored, int range.
bool parseChecksum(std::string_view text, long long &out) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The prefix is skipped only when a hex digit follows it. "0x1F" gives 31, while "0xZZ" reads
    // as the digit 0 with "xZZ" as ignored trailing text.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        hexValue(text[i + 2]) >= 0) {
        i += 2;
    }
    long long value = 0;
    size_t digits = 0;
    for (; i < text.size() && hexValue(text[i]) >= 0; ++i, ++digits) {
        value = value * 16 + hexValue(text[i]);
        // One more than INT_MAX is let through here because the sign is applied later: "-80000000"
        // is INT_MIN and valid, while "80000000" is refused by the range check below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (digits == 0)
        return false;
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return false;
    out = value;
    return true;
}

// The headers as encodeFrameHeader (and the scanner) writes them, "15:checksum=0xHHHH,0:,",
// read at once: the checksum, and true. Any other form is the loop's to read.
constexpr size_t kPlainHeadersSize = 22;

// The offsets follow from the fixed layout: 14 bytes of prefix, four hex digits at 14 to 17, then
// ",0:," up to 22. `checksum` is written only on success, so after false the caller can start over
// at the first byte.
bool readPlainHeaders(const char *line, size_t size, long long &checksum) {
    if (size < kPlainHeadersSize || std::memcmp(line, "15:checksum=0x", 14) != 0 ||
        std::memcmp(line + 18, ",0:,", 4) != 0) {
        return false;
    }
    long long value = 0;
    for (size_t i = 14; i < 18; ++i) {
        const int digit = hexValue(line[i]);
        if (digit < 0)
            return false;
        value = value * 16 + digit;
    }
    checksum = value;
    return true;
}

// The scan reader gets the first try because it needs no document; a body it declines is parsed as
// ordinary JSON. `message` is replaced only once the body has proved to be an object.
FrameStatus parseObject(const char *text, size_t size, rapidjson::Document &message,
                        ScanNotification *scan) {
    if (scan && readScanNotification(text, size, *scan)) {
        return FrameStatus::ScanNotification;
    }
    rapidjson::Document document;
    if (!parseJson(text, size, document) || !document.IsObject()) {
        return FrameStatus::Rejected;
    }
    message = std::move(document);
    return FrameStatus::Message;
}

}  // namespace

FrameStatus parseFrameLine(const char *line, size_t size, rapidjson::Document &message,
                           ScanNotification *scan) {
    if (size > 0 && line[0] == '{') {
        // An unframed message is a bare body, so it is held to a body's length.
        if (size > kMaxNetstringLength) {
            return FrameStatus::Rejected;
        }
        return parseObject(line, size, message, scan);
    }
    Cursor in{line, size};
    bool haveChecksum = false;
    long long checksum = 0;
    bool endOfHeaders = false;
    size_t length = 0;
    if (readPlainHeaders(line, size, checksum)) {
        haveChecksum = true;
        endOfHeaders = true;  // the loop reads the body's length
        in.pos = kPlainHeadersSize;
    }
    // Each pass reads one "length:" and, while in the headers, its text and comma. The empty
    // netstring ends the headers, so the next length read is the body's and the loop stops with
    // the cursor on the body's first byte. White space is tolerated around lengths and before a
    // header's comma, but after the body's colon it counts as body.
    for (;;) {
        char c = 0;
        in.skipSpace();
        if (!in.readLength(length))
            return FrameStatus::Rejected;
        in.skipSpace();
        if (!in.readChar(c) || c != ':')
            return FrameStatus::Rejected;
        if (endOfHeaders)
            break;
        // pos never exceeds size, so the subtraction cannot wrap, whereas adding length to pos
        // would need its own overflow argument.
        if (in.size - in.pos < length)
            return FrameStatus::Rejected;
        const std::string_view text(in.data + in.pos, length);
        in.pos += length;
        in.skipSpace();
        if (!in.readChar(c) || c != ',')
            return FrameStatus::Rejected;
        if (length == 0) {
            endOfHeaders = true;
            continue;
        }
        const size_t equals = text.find('=');
        const std::string_view key =
            equals == std::string_view::npos ? text : text.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? text : text.substr(equals + 1);
        // Other keys are skipped, and if the checksum is repeated the last one counts.
        if (key == "checksum") {
            if (!parseChecksum(value, checksum))
                return FrameStatus::Rejected;
            haveChecksum = true;
        }
    }
    // The body netstring.
    if (in.size - in.pos < length + 1)
        return FrameStatus::Rejected;
    // The check above reserved length + 1 bytes, which is what makes reading the comma at
    // body[length] valid.
    const char *body = in.data + in.pos;
    if (!haveChecksum || checksum != crc16(body, length))
        return FrameStatus::Rejected;
    if (body[length] != ',')
        return FrameStatus::Rejected;
    // Reached only with a matching checksum, which for no bytes is the initial value:
    // "15:checksum=0xFFFF,0:,0:," is an empty frame.
    if (length == 0)
        return FrameStatus::Empty;
    return parseObject(body, length, message, scan);
}

void encodeFrameHeader(uint16_t crc, size_t bodySize, std::string &header) {
    static const char kHex[] = "0123456789ABCDEF";
    // The length 15 holds because the checksum is always written with four digits, zeros included:
    // 0x00A7 becomes "checksum=0x00A7".
    header.assign("15:checksum=0x");
    header.push_back(kHex[(crc >> 12) & 0xF]);
    header.push_back(kHex[(crc >> 8) & 0xF]);
    header.push_back(kHex[(crc >> 4) & 0xF]);
    header.push_back(kHex[crc & 0xF]);
    header.append(",0:,");
    header.append(std::to_string(bodySize));
    header.push_back(':');
}

std::string encodeFrame(const std::string &body) {
    std::string frame;
    encodeFrameHeader(crc16(body.data(), body.size()), body.size(), frame);
    frame.append(body);
    frame.append(kFrameTrailer);
    return frame;
}

std::string encodeFrame(const rapidjson::Value &document) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return encodeFrame(std::string(buffer.GetString(), buffer.GetSize()));
}

FrameReader::FrameReader(size_t maxLineLength) : maxLineLength_(maxLineLength) {}

void FrameReader::append(const char *data, size_t size) {
    if (dropping_ && size > 0) {
        // Skip the rest of an overlong line, up to and including its CR LF.
        size_t skip = 0;
        // The CR ended the previous chunk and the LF opens this one, so a search of this chunk
        // alone would miss the pair.
        if (dropPendingCr_ && data[0] == '\n') {
            skip = 1;
        } else {
            const std::string_view view(data, size);
            const size_t found = view.find("\r\n");
            if (found == std::string_view::npos) {
                // Remembers a CR at the very end of the chunk; the size check above keeps this
                // index valid and lets an empty append leave the flag alone.
                dropPendingCr_ = data[size - 1] == '\r';
                return;
            }
            skip = found + 2;
        }
        dropping_ = false;
        dropPendingCr_ = false;
        data += skip;
        size -= skip;
    }
    if (size > 0) {
        buffer_.append(data, size);
    }
}

FrameStatus FrameReader::next(rapidjson::Document &message, ScanNotification *scan) {
    const size_t available = buffer_.size() - begin_;
    const std::string_view view(buffer_.data() + begin_, available);
    const size_t end = view.find("\r\n", searchFrom_);
    if (end == std::string_view::npos) {
        // No CR LF yet and already too long: the buffered part is discarded and append swallows
        // the rest. The line is counted here, once; its end produces no second Overlong.
        if (available > maxLineLength_) {
            dropping_ = true;
            dropPendingCr_ = view.back() == '\r';
            buffer_.clear();
            begin_ = 0;
            searchFrom_ = 0;
            ++droppedLines_;
            return FrameStatus::Overlong;
        }
        // The last byte is searched again since it may be a CR whose LF is still to come. With
        // "ab\r" buffered the next search starts at 2 and finds the pair there once "\n" arrives.
        searchFrom_ = available > 0 ? available - 1 : 0;
        compact();
        return FrameStatus::NeedMore;
    }
    // Stays Overlong when a line that arrived complete exceeds the limit; it is then skipped below
    // without being parsed or entering the dropping state.
    FrameStatus status = FrameStatus::Overlong;
    if (end <= maxLineLength_) {
        status = parseFrameLine(view.data(), end, message, scan);
    } else {
        ++droppedLines_;
    }
    // Moved only after parsing, because the view points into buffer_.
    begin_ += end + 2;
    searchFrom_ = 0;
    if (begin_ == buffer_.size()) {
        buffer_.clear();
        begin_ = 0;
    }
    return status;
}

// Runs only when no whole line is left, so a chunk holding many lines costs one move of the
// remainder instead of one per line. searchFrom_ counts from begin_ and stays correct.
void FrameReader::compact() {
    if (begin_ > 0) {
        buffer_.erase(0, begin_);
        begin_ = 0;
    }
}

}  // namespace tavi_sdk
