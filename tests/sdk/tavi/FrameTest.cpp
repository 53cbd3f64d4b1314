// Frame format, CRC-16 and the line reader, as pure functions over bytes.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/tavi/transport/Crc16.h"
#include "sdk/tavi/transport/Frame.h"
#include "sdk/tavi/transport/JsonParser.h"

using namespace tavi_sdk;

namespace {

// The body's length of 55 and its CRC of 0xECF7 are written out by hand in kExampleFrame and in
// many cases below, and the reader tests expect its id of 3, so a change to a single byte here
// means changing all of those.
const std::string kExampleBody = R"({"jsonrpc":"2.0","method":"scan/startStreaming","id":3})";
// The first netstring, "checksum=0xECF7", is 15 bytes long. The empty netstring "0:," ends the
// headers, the body's netstring follows, and CR LF ends the line.
const std::string kExampleFrame = "15:checksum=0xECF7,0:,55:" + kExampleBody + ",\r\n";

// Inserts the checksum text as given, without checking it against the body, so that cases can pass
// wrong or oddly written sums while the lengths around them stay right. It adds no CR LF, because
// parse() takes a line without its end.
std::string frameWithChecksum(const std::string &checksum, const std::string &body) {
    // 9 is the length of "checksum=", so "0xECF7" gives 9 + 6 = 15.
    return std::to_string(9 + checksum.size()) + ":checksum=" + checksum + ",0:," +
           std::to_string(body.size()) + ":" + body + ",";
}

// "0x" and the body's CRC-16 in upper-case hex.
std::string checksumOf(const std::string &body) {
    // "0x", four digits and the terminating NUL take 7 bytes. A 16-bit sum never needs more than
    // four digits, and %04X pads shorter ones with zeros.
    char hex[8];
    snprintf(hex, sizeof hex, "0x%04X", crc16(body.data(), body.size()));
    return hex;
}

// Computes the sum over the body exactly as given, even when it is not valid JSON, so a rejected
// frame built here is not rejected for its checksum.
std::string validFrame(const std::string &body) {
    return frameWithChecksum(checksumOf(body), body);
}

FrameStatus parse(const std::string &line, rapidjson::Document &message) {
    return parseFrameLine(line.data(), line.size(), message);
}

// A JSON object of exactly `size` bytes.
std::string objectOfSize(size_t size) {
    // The opening takes 6 bytes and the closing 2, so a size of 65535 gets 65527 filler bytes. The
    // size must be at least 8, or the unsigned subtraction below wraps round to a huge count.
    std::string body = "{\"a\":\"";
    body += std::string(size - body.size() - 2, 'x');
    body += "\"}";
    return body;
}

}  // namespace

TEST(Crc16Test, CheckValueAndExampleBody) {
    // 0x29B1 is the published check value for the digits 1 to 9 with polynomial 0x1021 and initial
    // value 0xFFFF.
    EXPECT_EQ(crc16("123456789", 9), 0x29B1);
    EXPECT_EQ(kExampleBody.size(), 55u);
    EXPECT_EQ(crc16(kExampleBody.data(), kExampleBody.size()), 0xECF7);
    // With no bytes the initial value comes back unchanged, which is why the empty body in
    // ParsesValidLines carries the checksum 0xFFFF.
    EXPECT_EQ(crc16("", 0), 0xFFFF);
}

// The sum is taken several bytes at a time: every length and every split of a longer run
// must give what the polynomial gives bit by bit.
TEST(Crc16Test, EqualsTheBitwiseSumForEveryLengthAndSplit) {
    // The reference sum: each byte enters at the top of the register, and the polynomial is
    // applied whenever a 1 bit is shifted out.
    const auto bitwise = [](const uint8_t *data, size_t size) {
        uint16_t crc = 0xFFFF;
        for (size_t i = 0; i < size; ++i) {
            crc ^= static_cast<uint16_t>(data[i] << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                     : static_cast<uint16_t>(crc << 1);
        }
        return crc;
    };
    std::vector<uint8_t> data(300);
    // A fixed seed gives the same bytes on every run, so a failing length or split can be
    // reproduced.
    uint32_t seed = 12345;
    for (auto &b : data) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, since the low bits of such a generator repeat after short periods.
        b = static_cast<uint8_t>(seed >> 16);
    }
    for (size_t size = 0; size <= data.size(); ++size) {
        ASSERT_EQ(crc16(data.data(), size), bitwise(data.data(), size)) << size;
    }
    // Passing the first part's sum as the third argument continues the run. Split 0 also shows
    // that the sum of nothing, 0xFFFF, is a valid start.
    for (size_t split = 0; split <= 40; ++split) {
        const uint16_t first = crc16(data.data(), split);
        EXPECT_EQ(crc16(data.data() + split, data.size() - split, first),
                  bitwise(data.data(), data.size()))
            << split;
    }
}

TEST(FrameTest, EncodesTheExampleFrame) {
    EXPECT_EQ(encodeFrame(kExampleBody), kExampleFrame);
    rapidjson::Document document;
    // Serialising the parsed document must give back the same 55 bytes, with members in their
    // order and no added spaces, or the length and checksum would differ.
    document.Parse(kExampleBody.c_str());
    EXPECT_EQ(encodeFrame(document), kExampleFrame);
}

TEST(FrameTest, ParsesValidLines) {
    struct Case {
        const char *name;
        std::string line;
        FrameStatus status;
    };
    // Starts with a brace instead of a length, and is accepted as a bare body without any
    // checksum.
    const std::string unframed = R"({"jsonrpc":"2.0","result":true,"id":4})";
    // Header lengths count every byte, so " +0xECF7" makes a header of 17. The sum covers the
    // whole body, including the junk after its JSON value, but not the "xyz" that follows the
    // closing comma.
    const std::vector<Case> cases = {
        {"example", kExampleFrame.substr(0, kExampleFrame.size() - 2), FrameStatus::Message},
        {"lower-case checksum", frameWithChecksum("0xecf7", kExampleBody), FrameStatus::Message},
        {"upper-case prefix", frameWithChecksum("0XECF7", kExampleBody), FrameStatus::Message},
        {"no prefix", frameWithChecksum("ecf7", kExampleBody), FrameStatus::Message},
        {"spaces and a sign", frameWithChecksum(" +0xECF7", kExampleBody), FrameStatus::Message},
        {"other header ignored", "5:a=b c," + frameWithChecksum("0xECF7", kExampleBody),
         FrameStatus::Message},
        {"later checksum overrides",
         "15:checksum=0x0000," + frameWithChecksum("0xECF7", kExampleBody), FrameStatus::Message},
        {"bytes after the body value", validFrame(R"({"id":1} junk)"), FrameStatus::Message},
        {"rest of line after the frame", kExampleFrame.substr(0, kExampleFrame.size() - 2) + "xyz",
         FrameStatus::Message},
        {"unframed message", unframed, FrameStatus::Message},
        {"empty body", "15:checksum=0xFFFF,0:,0:,", FrameStatus::Empty},
        {"space before the body's length", "15:checksum=0xECF7,0:, +55 :" + kExampleBody + ",",
         FrameStatus::Message},
    };
    for (const auto &c : cases) {
        rapidjson::Document message;
        EXPECT_EQ(parse(c.line, message), c.status) << c.name;
        // The Empty case carries no message, so the document is checked just for the others.
        if (c.status == FrameStatus::Message) {
            EXPECT_TRUE(message.IsObject()) << c.name;
        }
    }
}

TEST(FrameTest, RejectsMalformedLines) {
    struct Case {
        const char *name;
        std::string line;
    };
    // Most cases break one thing in an otherwise good line. 0xECF8 is one off the right sum, and
    // 0x1FFFFFFFF needs more than 32 bits. A body length of 56 takes in the closing comma, so none
    // is left to end the netstring.
    const std::vector<Case> cases = {
        {"empty line", ""},
        {"no checksum", "0:,55:" + kExampleBody + ","},
        {"wrong checksum", frameWithChecksum("0xECF8", kExampleBody)},
        {"checksum cut short", frameWithChecksum("0xEC-7", kExampleBody)},
        {"checksum without digits", frameWithChecksum("0xZZ", kExampleBody)},
        {"checksum out of int range", frameWithChecksum("0x1FFFFFFFF", kExampleBody)},
        {"negative checksum", frameWithChecksum("-0x1", kExampleBody)},
        {"checksum key case differs", "15:Checksum=0xECF7,0:,55:" + kExampleBody + ","},
        {"non-object body", validFrame("[1,2]")},
        {"invalid JSON body", validFrame("{\"a\"")},
        {"no length", ":checksum=0xECF7,"},
        {"letters for a length", "ab:,"},
        {"missing colon", "15;checksum=0xECF7,0:,"},
        {"missing comma after header", "15:checksum=0xECF7;0:,"},
        {"header longer than the line", "99:checksum=0xECF7"},
        {"body longer than the line", "15:checksum=0xECF7,0:,56:" + kExampleBody + ","},
        {"body without trailing comma", "15:checksum=0xECF7,0:,55:" + kExampleBody},
        {"body followed by another byte", "15:checksum=0xECF7,0:,55:" + kExampleBody + ";"},
        {"no body netstring", "15:checksum=0xECF7,0:,"},
        {"length 65536", "65536:"},
        {"huge length", "99999999999999999999999:"},
        {"negative length", "-1:,"},
        {"unframed invalid JSON", "{\"a\":"},
    };
    for (const auto &c : cases) {
        rapidjson::Document message;
        EXPECT_EQ(parse(c.line, message), FrameStatus::Rejected) << c.name;
    }
}

TEST(FrameTest, NetstringLengthLimitIs65535) {
    const std::string largest = objectOfSize(65535);
    rapidjson::Document message;
    // The bytes before the body, "15:checksum=0x....,0:,65535:", number 28, so the whole frame is
    // 28 + 65535 + 1 + 2 = 65566 bytes. The cut at 65567 therefore removes nothing, and the line
    // is parsed with its CR LF still on, as ignored bytes after the frame.
    EXPECT_EQ(parse(encodeFrame(largest).substr(0, 65535 + 32), message), FrameStatus::Message);
    const std::string line = encodeFrame(largest);
    // Here the CR LF is cut off, which leaves the line as the other cases pass it.
    EXPECT_EQ(parse(line.substr(0, line.size() - 2), message), FrameStatus::Message);

    // One byte over the limit, with a body that is still a well-formed object, so the length is
    // what differs from the accepted case.
    const std::string tooLarge = objectOfSize(65536);
    const std::string rejected = encodeFrame(tooLarge);
    EXPECT_EQ(parse(rejected.substr(0, rejected.size() - 2), message), FrameStatus::Rejected);
}

TEST(FrameReaderTest, DeliversTwoFramesFromOneSegmentInOrder) {
    FrameReader reader;
    const std::string second = encodeFrame(std::string(R"({"id":4})"));
    const std::string segment = kExampleFrame + second;
    // Both frames are in the buffer before the first read. Each next() must take one line and
    // leave the rest for the following call.
    reader.append(segment.data(), segment.size());
    rapidjson::Document message;
    ASSERT_EQ(reader.next(message), FrameStatus::Message);
    EXPECT_EQ(message["id"].GetInt(), 3);
    ASSERT_EQ(reader.next(message), FrameStatus::Message);
    EXPECT_EQ(message["id"].GetInt(), 4);
    EXPECT_EQ(reader.next(message), FrameStatus::NeedMore);
    // Lines already delivered must not stay in the buffer.
    EXPECT_EQ(reader.buffered(), 0u);
}

TEST(FrameReaderTest, DeliversASplitFrameOnceItsLineEnds) {
    FrameReader reader;
    rapidjson::Document message;
    // Byte by byte, including a CR LF split across two segments.
    for (size_t i = 0; i + 1 < kExampleFrame.size(); ++i) {
        reader.append(&kExampleFrame[i], 1);
        // The last pass has added the CR but not the LF, and a CR alone must not end the line.
        ASSERT_EQ(reader.next(message), FrameStatus::NeedMore) << "after byte " << i;
    }
    reader.append(&kExampleFrame.back(), 1);
    ASSERT_EQ(reader.next(message), FrameStatus::Message);
    EXPECT_EQ(message["id"].GetInt(), 3);
}

TEST(FrameReaderTest, SkipsRejectedLinesAndReadsOn) {
    FrameReader reader;
    // The first line is no frame at all and the second has a wrong checksum. Each costs one
    // Rejected and its own bytes, so the good frame behind them still arrives.
    const std::string input =
        "garbage\r\n" + frameWithChecksum("0x0000", kExampleBody) + "\r\n" + kExampleFrame;
    reader.append(input.data(), input.size());
    rapidjson::Document message;
    EXPECT_EQ(reader.next(message), FrameStatus::Rejected);
    EXPECT_EQ(reader.next(message), FrameStatus::Rejected);
    EXPECT_EQ(reader.next(message), FrameStatus::Message);
    EXPECT_EQ(reader.next(message), FrameStatus::NeedMore);
}

// A peer that streams bytes without CR LF must not make the buffer grow without bound.
TEST(FrameReaderTest, DropsAnOverlongLineAndRecovers) {
    FrameReader reader;
    rapidjson::Document message;
    const std::string chunk(16 * 1024, 'x');
    size_t largest = 0;
    int overlong = 0;
    // Sends 256 chunks of 16 KiB, 4 MiB in all, without a line end.
    for (size_t sent = 0; sent < 4 * 1024 * 1024; sent += chunk.size()) {
        reader.append(chunk.data(), chunk.size());
        // Drains the reader after every append, as a caller has to. The overlong line must be
        // reported once, not again for each later chunk.
        for (FrameStatus s; (s = reader.next(message)) != FrameStatus::NeedMore;) {
            EXPECT_EQ(s, FrameStatus::Overlong);
            ++overlong;
        }
        largest = std::max(largest, reader.buffered());
    }
    EXPECT_EQ(overlong, 1);
    // A whole chunk is appended before next() can notice the excess, hence the allowance of one
    // chunk above the limit.
    EXPECT_LE(largest, kMaxFrameLineLength + chunk.size());
    // The CR of the line end arrives in one segment and its LF in the next.
    reader.append("xx\r", 3);
    reader.append("\n", 1);
    reader.append(kExampleFrame.data(), kExampleFrame.size());
    // The end of the dropped line gives no status of its own, so the first result is already the
    // message.
    ASSERT_EQ(reader.next(message), FrameStatus::Message);
    EXPECT_EQ(message["id"].GetInt(), 3);
    EXPECT_EQ(reader.droppedLines(), 1u);
}

TEST(FrameReaderTest, AcceptsTheLargestValidFrame) {
    FrameReader reader;
    // A header of the greatest length comes before a frame with the greatest body. That is 65542 +
    // 65564 = 131106 bytes before the CR LF, and the reader's line limit must let it through.
    const std::string frame =
        "65535:" + std::string(65535, 'h') + "," + encodeFrame(objectOfSize(65535));
    reader.append(frame.data(), frame.size());
    rapidjson::Document message;
    EXPECT_EQ(reader.next(message), FrameStatus::Message);
}

// A peer that nests arrays without end must neither overflow the reader's stack nor hand
// documents to the recursive consumers (writers, copies) that would.
TEST(FrameTest, RejectsNestingBeyondTheLimitFramedAndUnframed) {
    // The object counts as the first level, so a depth of 3 gives {"a":[[]]}. The depth must be at
    // least 1.
    const auto nested = [](size_t depth) {
        // {"a": then depth - 1 arrays, closed again: depth levels in all.
        return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    const std::string bomb = "{\"a\":" + std::string(100000, '[');
    // The opening takes 5 bytes, so the body is exactly as long as a netstring may be and is not
    // refused for its length.
    const std::string framedBomb = "{\"a\":" + std::string(kMaxNetstringLength - 5, '[');
    const struct {
        const char *name;
        std::string line;
        FrameStatus expected;
    } cases[] = {
        {"unframed at the limit", nested(kMaxJsonDepth), FrameStatus::Message},
        {"framed at the limit", validFrame(nested(kMaxJsonDepth)), FrameStatus::Message},
        {"unframed one deeper", nested(kMaxJsonDepth + 1), FrameStatus::Rejected},
        {"framed one deeper", validFrame(nested(kMaxJsonDepth + 1)), FrameStatus::Rejected},
        {"unframed bomb", bomb, FrameStatus::Rejected},
        {"unframed bomb of a body's length", framedBomb, FrameStatus::Rejected},
        {"framed bomb", validFrame(framedBomb), FrameStatus::Rejected},
        // An unframed line is a bare body and no longer than the longest body.
        {"unframed longest body", objectOfSize(kMaxNetstringLength), FrameStatus::Message},
        {"unframed longer", objectOfSize(kMaxNetstringLength + 1), FrameStatus::Rejected},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document message;
        // Parses the line directly first, then sends the same line through a FrameReader, and both
        // must agree on the status.
        EXPECT_EQ(parse(c.line, message), c.expected);
        // Through the line reader, as the transport and the simulator read it.
        FrameReader reader;
        // The example frame behind the case shows that even a rejected line is consumed up to its
        // end and the reader goes on. The 100005-byte line must come back as Rejected, not
        // Overlong.
        const std::string input = c.line + "\r\n" + kExampleFrame;
        reader.append(input.data(), input.size());
        EXPECT_EQ(reader.next(message), c.expected);
        EXPECT_EQ(reader.next(message), FrameStatus::Message);
    }
}

TEST(JsonParserTest, ParsesTheFirstValueAndLeavesTheDocumentOnError) {
    rapidjson::Document document;
    const std::string good = R"({"id":[1,{"b":null}],"s":"x"} trailing)";
    // Parsing stops after the first complete value, so the trailing text is no error. Frame bodies
    // with junk after the object are accepted in the same way.
    ASSERT_TRUE(parseJson(good.data(), good.size(), document));
    EXPECT_EQ(document["id"][1]["b"].IsNull(), true);
    EXPECT_STREQ(document["s"].GetString(), "x");
    const std::string bad = R"({"id":)";
    // The text ends where a value is due. The document still holds the object from the successful
    // parse above, which makes the next check meaningful.
    EXPECT_FALSE(parseJson(bad.data(), bad.size(), document));
    EXPECT_TRUE(document.IsObject()) << "a failed parse leaves the document as it was";
}
