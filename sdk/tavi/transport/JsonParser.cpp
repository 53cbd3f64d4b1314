#include "sdk/tavi/transport/JsonParser.h"

#include <cstring>
#include <vector>

#include <rapidjson/reader.h>

namespace tavi_sdk {
namespace {

// Passes SAX events on to a document while counting the nesting depth; returning false stops
// the parse.
class DepthLimitedHandler {
public:
    explicit DepthLimitedHandler(rapidjson::Document &target) : target_(target) {}

    bool Null() { return target_.Null(); }
    bool Bool(bool b) { return target_.Bool(b); }
    bool Int(int i) { return target_.Int(i); }
    bool Uint(unsigned u) { return target_.Uint(u); }
    bool Int64(int64_t i) { return target_.Int64(i); }
    bool Uint64(uint64_t u) { return target_.Uint64(u); }
    bool Double(double d) { return target_.Double(d); }
    bool RawNumber(const char *text, rapidjson::SizeType length, bool copy) {
        return target_.RawNumber(text, length, copy);
    }
    bool String(const char *text, rapidjson::SizeType length, bool copy) {
        return target_.String(text, length, copy);
    }
    bool Key(const char *text, rapidjson::SizeType length, bool copy) {
        return target_.Key(text, length, copy);
    }
    // enter comes first, so a level beyond the limit never reaches the document.
    bool StartObject() { return enter() && target_.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        // Leaving a level gives it back, so siblings do not add up: [[],[]] reaches depth 2.
        --depth_;
        return target_.EndObject(members);
    }
    bool StartArray() { return enter() && target_.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --depth_;
        return target_.EndArray(elements);
    }

private:
    // The 64th open level passes; the 65th returns false, which the reader reports as a
    // termination error.
    bool enter() { return ++depth_ <= kMaxJsonDepth; }

    rapidjson::Document &target_;
    unsigned depth_ = 0;
};

// Bytes behind the text's terminating NUL, so that the parser's 16-byte vector loads (built
// with RAPIDJSON_SSE2) stay inside the buffer.
constexpr size_t kPadding = 16;

// Generator for Document::Populate: runs the iterative reader over NUL-terminated text. The
// reader scans strings 16 bytes at a time only from such text; a scan block carries two
// Base64 strings of a kilobyte and more.
struct BoundedParse {
    const char *text;
    bool ok = false;

    bool operator()(rapidjson::Document &document) {
        rapidjson::StringStream input(text);
        DepthLimitedHandler handler(document);
        rapidjson::Reader reader;
        // Named, so that no formatter reads "Parse < A | B > (...)" as comparisons.
        constexpr unsigned kFlags =
            rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag;
        ok = !reader.Parse<kFlags>(input, handler).IsError();
        return ok;
    }
};

}  // namespace

bool parseJson(const char *text, size_t size, rapidjson::Document &document) {
    // A UTF-8 byte order mark in front of the value is skipped, as the encoded streams of the
    // library do.
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        size -= 3;
    }
    // A NUL byte inside the text ends it for the reader as the end of the bytes would: the
    // reader stops at either without reading further, and no valid JSON holds a raw NUL.
    thread_local std::vector<char> terminated;
    terminated.resize(size + kPadding);
    std::memcpy(terminated.data(), text, size);
    std::memset(terminated.data() + size, 0, kPadding);
    rapidjson::Document parsed;
    BoundedParse parse{terminated.data()};
    parsed.Populate(parse);
    if (!parse.ok) {
        return false;
    }
    document = std::move(parsed);
    return true;
}

}  // namespace tavi_sdk
