// Base64, datagrams and the decoding of scan blocks, as pure functions.
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/tavi/ResultCode.h"
#include "sdk/tavi/device/Base64.h"
#include "sdk/tavi/device/ScanDecoder.h"
#include "sdk/tavi/transport/Crc16.h"
#include "sdk/tavi/transport/Datagram.h"
#include "sdk/tavi/transport/Frame.h"
#include "sdk/tavi/transport/ScanNotification.h"

using namespace tavi_sdk;

namespace {

// Gives 3, 10, 17 and so on, wrapping past 255: index 36 gives 255, index 37 gives 6. As 7 is odd,
// all 256 values appear before the sequence repeats.
std::vector<uint8_t> bytes(size_t n) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(i * 7 + 3);
    return out;
}

// Sample i has range 1000 + i and intensity i modulo 256, so a test can work out the expected
// value from the index alone.
std::vector<uint8_t> datagram(uint16_t points, uint8_t block = 5, uint32_t timestamp = 0x01020304) {
    std::vector<uint16_t> ranges(points);
    std::vector<uint8_t> intensities(points);
    for (uint16_t i = 0; i < points; ++i) {
        ranges[i] = static_cast<uint16_t>(1000 + i);
        intensities[i] = static_cast<uint8_t>(i);
    }
    return encodeDatagram(block, timestamp, ranges.data(), intensities.data(), points);
}

// Bad JSON marks the test as failed but does not stop it; the document is returned all the same.
rapidjson::Document json(const std::string &text) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

std::string b64(const std::vector<uint8_t> &data) {
    return base64Encode(data.data(), data.size());
}

}  // namespace

// Each started group of 3 bytes takes 4 characters. 510 bytes are 170 full groups, so 680
// characters without padding; 511 leaves one byte over and needs "==", 512 leaves two and needs
// "=".
TEST(Base64Test, EncodedLengthsAndPadding) {
    struct Case {
        size_t bytes;
        size_t chars;
        const char *padding;
    };
    for (const Case &c : {Case{0, 0, ""}, Case{16, 24, "=="}, Case{510, 680, ""},
                          Case{511, 684, "=="}, Case{512, 684, "="}}) {
        const std::string text = b64(bytes(c.bytes));
        EXPECT_EQ(text.size(), c.chars) << c.bytes;
        // With 16 bytes the text has 24 characters and the last one that is not '=' is at index
        // 21, so 24 - 21 - 1 = 2.
        const size_t trailing = text.empty() ? 0 : text.size() - text.find_last_not_of('=') - 1;
        EXPECT_EQ(trailing, std::strlen(c.padding)) << c.bytes;
    }
    const std::vector<uint8_t> hello = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(b64(hello), "aGVsbG8=");
}

// Lengths 0 to 63 include all three remainders modulo 3, and with them each form of the last
// group. base64DecodedSize has to give the same size as the decoding itself.
TEST(Base64Test, RoundTripsEveryLength) {
    for (size_t n = 0; n < 64; ++n) {
        const auto data = bytes(n);
        const std::string text = b64(data);
        std::vector<uint8_t> decoded;
        ASSERT_TRUE(base64Decode(text.data(), text.size(), decoded)) << n;
        EXPECT_EQ(decoded, data) << n;
        EXPECT_EQ(base64DecodedSize(text.data(), text.size()), n);
    }
}

TEST(Base64Test, DecodesPaddedUnpaddedAndRejectsInvalidText) {
    std::vector<uint8_t> out;
    ASSERT_TRUE(base64Decode("AAECAw==", 8, out));  // 8 characters with "==": 4 bytes
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 1, 2, 3}));
    ASSERT_TRUE(base64Decode("AAECAw", 6, out));  // without padding
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 1, 2, 3}));
    // Covers a last group of a single character, which holds only 6 bits and so no whole byte, '='
    // in places where it cannot stand, and characters outside the alphabet. The text with the zero
    // byte is built with its length, as it would otherwise end after "AB".
    const std::vector<std::string> invalid = {
        "A", "AAAAA", "A===", "====", "AB=C", "AB$D", std::string("AB\0D", 4), "=AAA"};
    for (const auto &text : invalid) {
        EXPECT_FALSE(base64Decode(text.data(), text.size(), out)) << text;
    }
}

TEST(DatagramTest, AcceptsEveryValidSize) {
    // A datagram is a 16-byte header, then 2 bytes of range and 1 of intensity per point: 96
    // points take 16 + 288 = 304 bytes.
    for (uint16_t points : {96, 144, 192, 288}) {
        const auto d = datagram(points);
        EXPECT_EQ(d.size(), 16u + 3u * points);
        EXPECT_TRUE(checkDatagram(d.data(), d.size())) << points;
    }
    EXPECT_EQ(datagram(288).size(), 880u);
}

// The datagram layout written out byte by byte, so that the encoder (which the simulator
// uses) and the decoder cannot agree on a wrong one.
TEST(DatagramTest, MatchesTheLayoutByteForByte) {
    std::vector<uint8_t> d(16 + 3 * 96, 0);
    d[0] = 0xCD;
    d[1] = 0xAB;
    d[4] = 6;     // block
    d[6] = 0x60;  // 96 points, little-endian
    d[8] = 0xD4;  // timestamp 0xA1B2C3D4, little-endian
    d[9] = 0xC3;
    d[10] = 0xB2;
    d[11] = 0xA1;
    std::vector<uint16_t> ranges(96);
    std::vector<uint8_t> intensities(96);
    for (size_t i = 0; i < 96; ++i) {
        // The low byte is always 2 and the high byte is the index, so swapped bytes or a shifted
        // position would show: sample 95 is 0x5F02. The intensities run downwards from 200 to 105
        // and cannot be mistaken for the index.
        ranges[i] = static_cast<uint16_t>(0x0100 * i + 2);
        intensities[i] = static_cast<uint8_t>(200 - i);
        d[16 + 2 * i] = 2;
        d[16 + 2 * i + 1] = static_cast<uint8_t>(i);
        // All ranges come first and the intensities follow as a block of their own, starting at 16
        // + 192 = 208 for 96 points.
        d[16 + 2 * 96 + i] = intensities[i];
    }
    const uint16_t crc = crc16(d.data(), d.size());  // over the datagram with the field at 0
    d[12] = static_cast<uint8_t>(crc);
    d[13] = static_cast<uint8_t>(crc >> 8);
    EXPECT_EQ(encodeDatagram(6, 0xA1B2C3D4, ranges.data(), intensities.data(), 96), d);
    ASSERT_TRUE(checkDatagram(d.data(), d.size()));
    // The check must first fail, because the old CRC no longer fits the changed bytes. With the
    // CRC computed anew the same datagram has to pass and decode to the same values.
    d[2] = d[3] = d[5] = d[14] = d[15] = 0x5A;  // not interpreted, but covered by the CRC
    EXPECT_FALSE(checkDatagram(d.data(), d.size()));
    d[12] = d[13] = 0;
    const uint16_t crc2 = crc16(d.data(), d.size());
    d[12] = static_cast<uint8_t>(crc2);
    d[13] = static_cast<uint8_t>(crc2 >> 8);
    ASSERT_TRUE(checkDatagram(d.data(), d.size()));
    ScanBlock block;
    ASSERT_EQ(decodeDatagram(d.data(), d.size(), block), RESULT_OK);
    EXPECT_EQ(block.block, 6);
    EXPECT_EQ(block.timestamp, 0xA1B2C3D4u);
    ASSERT_EQ(block.layers.size(), 1u);
    EXPECT_EQ(block.layers[0].ranges[0], 2);
    EXPECT_EQ(block.layers[0].ranges[95], 0x5F02);
    EXPECT_EQ(block.layers[0].intensities[95], 105);
}

TEST(DatagramTest, RejectsBrokenDatagramsWithoutChangingThem) {
    const auto good = datagram(96);
    // Recomputes the CRC after a change, so that a case is refused for the fault its name states
    // and not merely for a stale checksum. The field must be 0 during the computation.
    auto withCrc = [](std::vector<uint8_t> d) {
        d[12] = d[13] = 0;
        const uint16_t crc = crc16(d.data(), d.size());
        d[12] = static_cast<uint8_t>(crc);
        d[13] = static_cast<uint8_t>(crc >> 8);
        return d;
    };
    std::vector<std::pair<const char *, std::vector<uint8_t>>> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 16)});
    cases.push_back({"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    auto longer = good;
    longer.push_back(0);
    cases.push_back({"one byte long", withCrc(longer)});
    auto magic = good;
    magic[0] = 0xCE;
    cases.push_back({"wrong magic", withCrc(magic)});
    auto count = good;
    // Byte 6 is the low byte of the point count. 100 points would need 316 bytes, but the datagram
    // still has 304.
    count[6] = 100;
    cases.push_back({"count 100", withCrc(count)});
    auto crc = good;
    // Flips a bit in the low byte of the third range, and here the CRC is deliberately left as it
    // was.
    crc[20] ^= 1;
    cases.push_back({"flipped range bit", crc});
    for (auto &c : cases) {
        // Compared afterwards because the CRC is computed with its own field at 0: a check that
        // cleared the field in the caller's buffer would be caught here.
        const auto copy = c.second;
        EXPECT_FALSE(checkDatagram(c.second.data(), c.second.size())) << c.first;
        EXPECT_EQ(copy, c.second) << c.first;
    }
}

TEST(ScanDecoderTest, DecodesADatagramIntoOneLayer) {
    const auto d = datagram(96, 6, 0xA1B2C3D4);
    ScanBlock block;
    // The block starts with leftovers, a raw flag and three layers. Decoding a datagram must clear
    // the flag and leave exactly one layer.
    block.raw = true;
    block.layers.resize(3);
    ASSERT_EQ(decodeDatagram(d.data(), d.size(), block), RESULT_OK);
    EXPECT_EQ(block.block, 6);
    EXPECT_EQ(block.timestamp, 0xA1B2C3D4u);
    EXPECT_FALSE(block.raw);
    ASSERT_EQ(block.layers.size(), 1u);
    ASSERT_EQ(block.layers[0].ranges.size(), 96u);
    ASSERT_EQ(block.layers[0].intensities.size(), 96u);
    EXPECT_EQ(block.layers[0].ranges[95], 1095);
    EXPECT_EQ(block.layers[0].intensities[95], 95);
}

// The three notifications go into the same block object in this order, because the raw flag is
// carried over in it from one call to the next.
TEST(ScanDecoderTest, RawFlagOfBlockZeroGovernsTheScan) {
    std::vector<uint8_t> scratch;
    ScanBlock block;
    // Raw intensities are two bytes each, low byte first, so these four bytes are two samples.
    // Without the flag each byte is a sample of its own, as in the last notification of this test.
    const std::string rawIntensities = b64({0x34, 0x12, 0xFF, 0x0F});  // 0x1234, 0x0FFF
    auto block0 = json(R"({"params":{"block":0,"timestamp":10,"raw":true,"layers":[{"ranges":")" +
                       b64({1, 0, 2, 0}) + R"(","intensities":")" + rawIntensities + R"("}]}})");
    ASSERT_EQ(decodeLaserScanNotification(block0, block, scratch), RESULT_OK);
    EXPECT_TRUE(block.raw);
    EXPECT_EQ(block.layers[0].intensities, (std::vector<uint16_t>{0x1234, 0x0FFF}));

    auto block3 = json(R"({"params":{"block":3,"timestamp":11,"layers":[{"intensities":")" +
                       rawIntensities + R"("}]}})");
    ASSERT_EQ(decodeLaserScanNotification(block3, block, scratch), RESULT_OK);
    EXPECT_EQ(block.block, 3);
    EXPECT_TRUE(block.raw) << "block 3 without \"raw\" keeps the flag of block 0";
    EXPECT_TRUE(block.layers[0].ranges.empty()) << "absent ranges are not block 0's";

    // 256 has 0 in its low 8 bits, so it counts as a block 0. It has no "raw", which switches the
    // flag off again, and the three bytes become three samples.
    auto next0 = json(R"({"params":{"block":256,"timestamp":12,"layers":[{"intensities":")" +
                      b64({7, 8, 9}) + R"("}]}})");
    ASSERT_EQ(decodeLaserScanNotification(next0, block, scratch), RESULT_OK);
    EXPECT_EQ(block.block, 0) << "low 8 bits";
    EXPECT_FALSE(block.raw);
    EXPECT_EQ(block.layers[0].intensities, (std::vector<uint16_t>{7, 8, 9}));
}

// The block object is reused: whatever a block leaves out (a null layer, an absent or null
// array) must come out empty, never as the previous block's samples.
TEST(ScanDecoderTest, LayersResizeAndLeftOutDataComesOutEmpty) {
    std::vector<uint8_t> scratch;
    ScanBlock block;
    // Samples from an imagined earlier block, placed so that a decoder which skips a null layer or
    // array without clearing it fails.
    block.layers.resize(2);
    block.layers[0].ranges = {42};
    block.layers[0].intensities = {43};
    block.layers[1].intensities = {44};
    // 8 characters ending in "==": 4 bytes, 2 ranges. Odd byte count: last byte dropped.
    auto message = json(
        R"({"params":{"block":1,"timestamp":4294967295,"layers":[null,{"ranges":"AQACAA==","intensities":null}]}})");
    ASSERT_EQ(decodeLaserScanNotification(message, block, scratch), RESULT_OK);
    EXPECT_EQ(block.timestamp, 0xFFFFFFFFu);
    ASSERT_EQ(block.layers.size(), 2u);
    EXPECT_TRUE(block.layers[0].ranges.empty()) << "null layer";
    EXPECT_TRUE(block.layers[0].intensities.empty()) << "null layer";
    // "AQACAA==" decodes to the bytes 1, 0, 2, 0, which are the little-endian ranges 1 and 2.
    EXPECT_EQ(block.layers[1].ranges, (std::vector<uint16_t>{1, 2}));
    EXPECT_TRUE(block.layers[1].intensities.empty()) << "null intensities";
    // Put in again because the next message leaves the key out instead of setting it to null, and
    // both must clear the old samples.
    block.layers[0].intensities = {45};
    auto absent = json(R"({"params":{"block":2,"timestamp":1,"layers":[{"ranges":"AQACAA=="}]}})");
    ASSERT_EQ(decodeLaserScanNotification(absent, block, scratch), RESULT_OK);
    EXPECT_EQ(block.layers[0].ranges, (std::vector<uint16_t>{1, 2}));
    EXPECT_TRUE(block.layers[0].intensities.empty()) << "absent intensities";
    // "AQAC" decodes to three bytes, 1, 0, 2: one whole range, while the single byte at the end is
    // dropped.
    auto odd = json(R"({"params":{"block":1,"timestamp":1,"layers":[{"ranges":"AQAC"}]}})");
    ASSERT_EQ(decodeLaserScanNotification(odd, block, scratch), RESULT_OK);
    EXPECT_EQ(block.layers[0].ranges, (std::vector<uint16_t>{1}));
    EXPECT_EQ(block.layers.size(), 1u);
}

TEST(ScanDecoderTest, RejectsMalformedNotificationsWithoutTouchingTheBlock) {
    // Goes from the outside in: params itself, then block, timestamp and layers, and finally the
    // contents of a layer. In the last three cases the fields before the fault are good, so a
    // decoder that stored values while still checking would already have changed the block.
    const std::vector<const char *> cases = {
        R"({})",
        R"({"params":null})",
        R"({"params":[1]})",
        R"({"params":{"timestamp":1,"layers":[]}})",
        R"({"params":{"block":"0","timestamp":1,"layers":[]}})",
        R"({"params":{"block":1.5,"timestamp":1,"layers":[]}})",
        R"({"params":{"block":0,"layers":[]}})",
        R"({"params":{"block":0,"timestamp":true,"layers":[]}})",
        R"({"params":{"block":0,"timestamp":1}})",
        R"({"params":{"block":0,"timestamp":1,"layers":{}}})",
        R"({"params":{"block":0,"timestamp":1,"layers":[5]}})",
        R"({"params":{"block":0,"timestamp":1,"layers":[{"ranges":5}]}})",
        R"({"params":{"block":0,"timestamp":1,"layers":[{"intensities":[]}]}})",
    };
    std::vector<uint8_t> scratch;
    for (const char *text : cases) {
        ScanBlock block;
        // Values that none of the messages carries, so that any write to the block is noticed.
        block.block = 9;
        block.timestamp = 99;
        block.layers.resize(2);
        auto message = json(text);
        EXPECT_EQ(decodeLaserScanNotification(message, block, scratch), RESULT_PROTOCOL_ERROR)
            << text;
        EXPECT_EQ(block.block, 9) << text;
        EXPECT_EQ(block.timestamp, 99u) << text;
        EXPECT_EQ(block.layers.size(), 2u) << text;
    }
    ScanBlock block;
    // The JSON is well formed and the types are right; only the Base64 text is bad. For this case
    // just the result is checked, not what is left in the block.
    auto badBase64 = json(R"({"params":{"block":0,"timestamp":1,"layers":[{"ranges":"A$=="}]}})");
    EXPECT_EQ(decodeLaserScanNotification(badBase64, block, scratch), RESULT_PROTOCOL_ERROR);
}

// A scan notification of the plain shape is read without a document; it must decode to what
// its document decodes to, and anything the plain reader does not take must go the document's
// way (with its errors and ignores).
TEST(ScanDecoderTest, PlainNotificationsDecodeAsTheirDocuments) {
    // Ends right before the value of params, so each case that uses it closes both the params
    // object and the message.
    const std::string head = R"({"jsonrpc":"2.0","method":"notification/laserScan","params":)";
    // Two ranges, 1 and 2, and two intensity bytes, also 1 and 2. In a raw block those two bytes
    // form a single sample, 0x0201.
    const std::string layer = R"({"ranges":"AQACAA==","intensities":"AQI="})";
    // plain tells whether the line is expected to be read without a document. It says nothing
    // about valid contents: "A$==" has the plain shape and is only refused when the scan is
    // decoded.
    const struct {
        std::string text;
        bool plain;
    } cases[] = {
        {head + R"({"block":0,"timestamp":10,"raw":true,"layers":[)" + layer + "]}}", true},
        {R"({"params":{"layers":[null,{"intensities":"AQI=","ranges":"AQACAA=="},{}],"timestamp":-5,"block":-1},"method":"notification/laserScan","jsonrpc":"2.0"})",
         true},
        // Escapes are undone in place, in keys and in values.
        {head +
             R"({"bl\u006fck":3,"timestamp":1,"layers":[{"ranges":"AQ\u0041CAA\u003d\u003d","intensities":null}]}})",
         true},
        {head + R"({"block":18446744073709551615,"timestamp":4294967296,"layers":[]}})", true},
        {head + R"({"block":1,"timestamp":1,"layers":[{"ranges":"A$=="}]}})", true},
        {head + R"({"block":1,"timestamp":1,"layers":[)" + layer + "]}} trailing", true},
        // The scanner's own compact layout, and what lies just beside it.
        {head + R"({"block":7,"timestamp":123456789012345678,"layers":[)" + layer + "," + layer +
             "]}}",
         true},
        {head + R"({"block":2,"timestamp":0,"raw":false,"layers":[null,{},{"ranges":null},)" +
             R"({"intensities":"AQI="},{"ranges":"AQACAA==","intensities":null}]}})",
         true},
        {head + R"({"block":2,"timestamp":0,"layers":[]}})", true},
        {head + R"({"block":1234567890123456789,"timestamp":01,"layers":[]}})", false},
        {head + R"({"block":1234567890123456789,"timestamp":1,"layers":[]}})", true},
        {head + R"({"block":-3,"timestamp":1,"layers":[{"ranges":"AQACAA=="}]}})", true},
        {head + R"({"block":1,"timestamp":1,"layers":[{"ranges":"AQAC\u0041A=="}]}})", true},
        {head + R"({"block":1,"timestamp":1,"layers":[{"ranges":"AQ)" + std::string(1, '\x01') +
             R"(CAA=="}]}})",
         false},
        {head + R"({"block":1,"timestamp":1,"layers":[{"ranges":"AQACAA==}]}})", false},
        {head +
             R"({"block":1,"timestamp":1,"layers":[{"intensities":"AQI=","ranges":"AQACAA=="}]})" +
             "}",
         true},
        {head + R"({"block":1,"timestamp":1,"layers":[{"ranges":"AQACAA==","intensities":"AQI=",)" +
             R"("ranges":"AQ=="}]}})",
         false},
        {head + R"({"block":1,"timestamp":1,"layers":[],"raw":true}})", true},
        {head + R"({"block":1, "timestamp":1,"layers":[]}})", true},
        // Everything else is read as a document.
        {head + R"({"block":1,"block":2,"timestamp":1,"layers":[]}})", false},
        {head + R"({"block":1,"timestamp":1,"layers":[{"ranges":"AQ==","ranges":"AQACAA=="}]}})",
         false},
        {head + R"({"block":1.0,"timestamp":1,"layers":[]}})", false},
        {head + R"({"block":"1","timestamp":1,"layers":[]}})", false},
        {head + R"({"block":1,"timestamp":1,"layers":[5]}})", false},
        {head + R"({"block":1,"timestamp":1,"raw":1,"layers":[]}})", false},
        {head + R"({"block":1,"timestamp":1,"layers":[{"ranges":5}]}})", false},
        {head + R"({"block":1,"timestamp":1,"layers":[]},"id":1})", false},
        {head + R"({"block":1,"timestamp":1,"seq":4,"layers":[]}})", false},
        {head + R"({"block":1,"layers":[]}})", false},
        {R"({"jsonrpc":"2.0","method":"notification/laserScanX","params":{"block":1,"timestamp":1,"layers":[]}})",
         false},
        {"\xEF\xBB\xBF" + head + R"({"block":1,"timestamp":1,"layers":[]}})", false},
        {head + R"({"block":1,"timestamp":1,"layers":[]})", false},
    };
    // The transport reads every notification into the buffers of an earlier one: nothing of
    // the notifications before may remain in it.
    ScanNotification reused;
    for (const auto &c : cases) {
        ScanNotification scan;
        rapidjson::Document document;
        // Passing a ScanNotification allows the short way. The returned status shows which way was
        // taken.
        const FrameStatus status = parseFrameLine(c.text.data(), c.text.size(), document, &scan);
        EXPECT_EQ(status == FrameStatus::ScanNotification, c.plain) << c.text;
        // For the other cases only the choice of the document's way is checked here.
        if (status != FrameStatus::ScanNotification)
            continue;
        // Reads the same line again into the object that has held the plain cases before it, so
        // the order of the cases decides what leftovers it starts with.
        ASSERT_EQ(parseFrameLine(c.text.data(), c.text.size(), document, &reused),
                  FrameStatus::ScanNotification);
        // Without the last argument the same line is read as an ordinary message, which gives the
        // document to compare with.
        ASSERT_EQ(parseFrameLine(c.text.data(), c.text.size(), document), FrameStatus::Message);
        std::vector<uint8_t> scratch;
        ScanBlock fromDocument;
        ScanBlock fromText;
        ScanBlock fromReused;
        // All three blocks start with the same leftovers. That matters for the raw flag, since a
        // block other than 0 without "raw" keeps it, and for layers that must come out empty.
        for (ScanBlock *block : {&fromDocument, &fromText, &fromReused}) {
            block->raw = true;  // as a block 0 before left it
            block->layers.resize(3);
            block->layers[0].ranges = {42};
            block->layers[0].intensities = {43};
        }
        // Compares the result codes, so a text that fails to decode has to fail in the same way on
        // both paths.
        EXPECT_EQ(decodeLaserScanNotification(scan, fromText, scratch),
                  decodeLaserScanNotification(document, fromDocument, scratch))
            << c.text;
        EXPECT_EQ(decodeLaserScanNotification(reused, fromReused, scratch),
                  decodeLaserScanNotification(scan, fromText, scratch))
            << c.text;
        // Compared directly because a flag left over from an earlier notification need not show in
        // the decoded block.
        EXPECT_EQ(reused.blockIsInt64, scan.blockIsInt64) << c.text;
        // ASSERT_EQ leaves only the lambda, so the second comparison still runs after a failed
        // first one. The layer counts are checked before the loop because it indexes b by the size
        // of a.
        const auto expectSame = [&c](const ScanBlock &a, const ScanBlock &b) {
            EXPECT_EQ(a.block, b.block) << c.text;
            EXPECT_EQ(a.timestamp, b.timestamp) << c.text;
            EXPECT_EQ(a.raw, b.raw) << c.text;
            ASSERT_EQ(a.layers.size(), b.layers.size()) << c.text;
            for (size_t i = 0; i < a.layers.size(); ++i) {
                EXPECT_EQ(a.layers[i].ranges, b.layers[i].ranges) << c.text;
                EXPECT_EQ(a.layers[i].intensities, b.layers[i].intensities) << c.text;
            }
        };
        expectSame(fromText, fromDocument);
        expectSame(fromReused, fromText);
    }
}
