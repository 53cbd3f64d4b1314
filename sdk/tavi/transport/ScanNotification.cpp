#include "sdk/tavi/transport/ScanNotification.h"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include <rapidjson/reader.h>

namespace tavi_sdk {
namespace {

bool equals(const char *text, rapidjson::SizeType length, std::string_view expected) {
    return std::string_view(text, length) == expected;
}

enum class Member {
    None,
    JsonRpc,
    Method,
    Params,
    Block,
    Timestamp,
    Raw,
    Layers,
    Ranges,
    Intensities
};
constexpr unsigned bitOf(Member m) {
    return 1u << static_cast<unsigned>(m);
}
constexpr unsigned kRootMembers =
    bitOf(Member::JsonRpc) | bitOf(Member::Method) | bitOf(Member::Params);
constexpr unsigned kParamsRequired =
    bitOf(Member::Block) | bitOf(Member::Timestamp) | bitOf(Member::Layers);

// SAX handler that accepts only the plain shape, recording as it goes; returning false stops
// the parse. Nesting is bounded by the shape itself.
class ScanHandler {
public:
    explicit ScanHandler(ScanNotification &out) : out_(out) {}

    bool complete() const {
        return state_ == State::Done && (seen_ & kRootMembers) == kRootMembers &&
               (seen_ & kParamsRequired) == kParamsRequired;
    }

    bool Null() {
        if (state_ == State::Layers && expecting_ == Member::None) {
            out_.layers.emplace_back();
            out_.layers.back().null = true;
            return true;
        }
        return value(Member::Ranges) || value(Member::Intensities);
    }
    bool Bool(bool b) {
        if (!value(Member::Raw))
            return false;
        out_.raw = b;
        return true;
    }
    bool Int(int i) { return integer(static_cast<uint64_t>(static_cast<int64_t>(i)), true); }
    bool Uint(unsigned u) { return integer(u, true); }
    bool Int64(int64_t i) { return integer(static_cast<uint64_t>(i), true); }
    bool Uint64(uint64_t u) { return integer(u, u <= uint64_t(INT64_MAX)); }
    bool Double(double) { return false; }
    bool RawNumber(const char *, rapidjson::SizeType, bool) { return false; }
    bool String(const char *text, rapidjson::SizeType length, bool) {
        if (value(Member::JsonRpc))
            return equals(text, length, "2.0");
        if (value(Member::Method))
            return equals(text, length, "notification/laserScan");
        ScanNotification::Text *target = nullptr;
        if (value(Member::Ranges))
            target = &out_.layers.back().ranges;
        else if (value(Member::Intensities))
            target = &out_.layers.back().intensities;
        // In-situ parsing leaves every string inside the text.
        if (!target || text < out_.text.data() ||
            text + length > out_.text.data() + out_.text.size())
            return false;
        target->offset = static_cast<size_t>(text - out_.text.data());
        target->size = length;
        target->present = true;
        return true;
    }
    bool Key(const char *text, rapidjson::SizeType length, bool) {
        if (expecting_ != Member::None)
            return false;
        Member member = Member::None;
        if (state_ == State::Root) {
            member = equals(text, length, "jsonrpc")  ? Member::JsonRpc
                     : equals(text, length, "method") ? Member::Method
                     : equals(text, length, "params") ? Member::Params
                                                      : Member::None;
        } else if (state_ == State::Params) {
            member = equals(text, length, "block")       ? Member::Block
                     : equals(text, length, "timestamp") ? Member::Timestamp
                     : equals(text, length, "raw")       ? Member::Raw
                     : equals(text, length, "layers")    ? Member::Layers
                                                         : Member::None;
        } else if (state_ == State::Layer) {
            member = equals(text, length, "ranges")        ? Member::Ranges
                     : equals(text, length, "intensities") ? Member::Intensities
                                                           : Member::None;
            if (member != Member::None) {
                const unsigned bit = bitOf(member);
                if (layerSeen_ & bit)
                    return false;
                layerSeen_ |= bit;
                expecting_ = member;
                return true;
            }
        }
        if (member == Member::None || (seen_ & bitOf(member)))
            return false;
        seen_ |= bitOf(member);
        expecting_ = member;
        return true;
    }
    bool StartObject() {
        if (state_ == State::Start) {
            state_ = State::Root;
            return true;
        }
        if (value(Member::Params)) {
            state_ = State::Params;
            return true;
        }
        if (state_ == State::Layers && expecting_ == Member::None) {
            out_.layers.emplace_back();
            layerSeen_ = 0;
            state_ = State::Layer;
            return true;
        }
        return false;
    }
    bool EndObject(rapidjson::SizeType) {
        if (expecting_ != Member::None)
            return false;
        if (state_ == State::Layer)
            state_ = State::Layers;
        else if (state_ == State::Params)
            state_ = State::Root;
        else if (state_ == State::Root)
            state_ = State::Done;
        else
            return false;
        return true;
    }
    bool StartArray() {
        if (!value(Member::Layers))
            return false;
        state_ = State::Layers;
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        if (state_ != State::Layers)
            return false;
        state_ = State::Params;
        return true;
    }

private:
    enum class State { Start, Root, Params, Layers, Layer, Done };

    // Whether the value now read is that of `member`; if so, it is taken.
    bool value(Member member) {
        if (expecting_ != member)
            return false;
        expecting_ = Member::None;
        return true;
    }
    bool integer(uint64_t bits, bool fitsInt64) {
        if (value(Member::Block)) {
            out_.block = bits;
            out_.blockIsInt64 = fitsInt64;
            return true;
        }
        if (value(Member::Timestamp)) {
            out_.timestamp = bits;
            return true;
        }
        return false;
    }

    ScanNotification &out_;
    State state_ = State::Start;
    Member expecting_ = Member::None;
    unsigned seen_ = 0;
    unsigned layerSeen_ = 0;
};

// The first byte from `p` on that ends a JSON string, escapes in it or may not stand in it
// ('"', '\\' or a control character), or `end`. Sixteen bytes at a time where the processor
// has SSE2: the Base64 strings of a block are a kilobyte and more.
const char *stringStop(const char *p, const char *end) {
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    // max(x, 0x1F) == 0x1F (unsigned) just for the control characters.
    const auto stops = [&](const char *at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                            _mm_cmpeq_epi8(_mm_max_epu8(x, lastControl), lastControl));
    };
    // 64 bytes with one test while nothing stops (their least byte tells whether any is a
    // control character); the 16-byte steps below find the byte.
    const auto is = [](__m128i a, __m128i b, __m128i c, __m128i d, __m128i byte) {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, byte), _mm_cmpeq_epi8(b, byte)),
                            _mm_or_si128(_mm_cmpeq_epi8(c, byte), _mm_cmpeq_epi8(d, byte)));
    };
    for (; end - p >= 64; p += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 48));
        const __m128i least = _mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d));
        const __m128i any =
            _mm_or_si128(_mm_or_si128(is(a, b, c, d, quote), is(a, b, c, d, backslash)),
                         _mm_cmpeq_epi8(_mm_max_epu8(least, lastControl), lastControl));
        if (_mm_movemask_epi8(any) != 0)
            break;
    }
    for (; end - p >= 16; p += 16) {
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops(p)));
        if (mask != 0) {
            for (; (mask & 1) == 0; mask >>= 1)
                ++p;
            return p;
        }
    }
#endif
    for (; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20)
            return p;
    }
    return end;
}

// The layout the scanner itself writes, read without a JSON reader: no white space, the
// members in its order ("raw" optional; in a layer "ranges" then "intensities", either left
// out), strings without escapes, integers without a sign of at most 18 digits. Takes the whole
// text or nothing: whatever else it meets (any other plain form too) is left to the reader,
// which gives what it always gave. A message it takes is one the reader takes alike.
class CompactReader {
public:
    CompactReader(const std::string &text, size_t size)
        : begin_(text.data()), p_(text.data()), end_(text.data() + size) {}

    bool read(ScanNotification &out) {
        if (!literal(R"({"jsonrpc":"2.0","method":"notification/laserScan","params":{"block":)") ||
            !integer(out.block) || !literal(R"(,"timestamp":)") || !integer(out.timestamp)) {
            return false;
        }
        out.blockIsInt64 = true;  // 18 digits at most
        if (literal(R"(,"raw":)")) {
            if (literal("true"))
                out.raw = true;
            else if (!literal("false"))
                return false;
        }
        if (!literal(R"(,"layers":[)"))
            return false;
        if (!literal("]")) {
            do {
                out.layers.emplace_back();
                if (!layer(out.layers.back()))
                    return false;
            } while (literal(","));
            if (!literal("]"))
                return false;
        }
        return literal("}}") && p_ == end_;
    }

private:
    bool literal(std::string_view text) {
        if (static_cast<size_t>(end_ - p_) < text.size() ||
            std::memcmp(p_, text.data(), text.size()) != 0) {
            return false;
        }
        p_ += text.size();
        return true;
    }
    bool integer(uint64_t &value) {
        const char *start = p_;
        value = 0;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9' && p_ - start < 19) {
            value = value * 10 + static_cast<uint64_t>(*p_ - '0');
            ++p_;
        }
        // A leading zero before more digits, or a 19th digit, is the reader's to judge.
        const size_t digits = static_cast<size_t>(p_ - start);
        return digits > 0 && digits < 19 && !(digits > 1 && *start == '0');
    }
    // A string or null.
    bool value(ScanNotification::Text &text) {
        if (literal("null"))
            return true;
        if (!literal("\""))
            return false;
        const char *stop = stringStop(p_, end_);
        if (stop == end_ || *stop != '"')
            return false;
        text.offset = static_cast<size_t>(p_ - begin_);
        text.size = static_cast<size_t>(stop - p_);
        text.present = true;
        p_ = stop + 1;
        return true;
    }
    bool layer(ScanNotification::Layer &layer) {
        if (literal("null")) {
            layer.null = true;
            return true;
        }
        if (!literal("{"))
            return false;
        if (literal("}"))
            return true;
        bool ranges = false;
        if (literal(R"("ranges":)")) {
            if (!value(layer.ranges))
                return false;
            ranges = true;
        }
        if (!ranges || literal(",")) {
            if (!literal(R"("intensities":)") || !value(layer.intensities))
                return false;
        }
        return literal("}");
    }

    const char *begin_;
    const char *p_;
    const char *end_;
};

// Bytes behind the text's terminating NUL, so that the parser's 16-byte vector loads stay
// inside the buffer.
constexpr size_t kPadding = 16;

}  // namespace

bool readScanNotification(const char *body, size_t size, ScanNotification &out) {
    // One copy of the body, which the reader then unescapes in place; a message of another
    // kind fails at its first member that a scan notification has not.
    if (out.text.capacity() < size + kPadding) {
        out.text.reserve(size + kPadding);  // once: the text's buffer is reused (Transport.h)
    }
    out.text.assign(body, size);
    out.text.append(kPadding, '\0');
    const auto reset = [&out] {
        out.block = 0;
        out.timestamp = 0;
        out.blockIsInt64 = false;
        out.raw = false;
        out.layers.clear();
    };
    reset();
    if (CompactReader(out.text, size).read(out)) {
        return true;
    }
    reset();
    ScanHandler handler(out);
    rapidjson::InsituStringStream input(&out.text[0]);
    // The grammar the document parser reads (see JsonParser.cpp), in place. The recursive
    // reader is the quicker one; it calls the handler on entering an object or array, and the
    // handler refuses anything nested deeper than a layer, so the recursion stays shallow.
    constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseStopWhenDoneFlag;
    thread_local rapidjson::Reader reader;
    return !reader.Parse<kFlags>(input, handler).IsError() && handler.complete();
}

}  // namespace tavi_sdk
