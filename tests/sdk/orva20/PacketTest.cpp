/*
 * Checks the byte layout and the validity rules of request, response and scan packets without any
 * socket. Requests are filled by setters and then closed by finalize(), after which their bytes
 * and checksum are compared. Received packets go the other way: a byte vector is encoded or built
 * by hand, often damaged, handed to assign() and judged by isValid(). The checksum is the sum of
 * the little-endian 16-bit words, cut to 16 bits. Where another rule is under test, it is stamped
 * again after the damage, so that it cannot be the cause of the rejection.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sdk/orva20/packets/ByteOrder.h"
#include "sdk/orva20/packets/Checksum.h"
#include "sdk/orva20/packets/GenericRequestPacket.h"
#include "sdk/orva20/packets/GenericResponsePacket.h"
#include "sdk/orva20/packets/PacketEncoder.h"
#include "sdk/orva20/packets/RangeCode.h"
#include "sdk/orva20/packets/ScanPacket.h"

using namespace orva20_sdk;

namespace {

// Call it after finalize(); it copies just the bytes that would be sent, not the whole buffer.
std::vector<std::uint8_t> bytesOf(const GenericRequestPacket &request) {
    return std::vector<std::uint8_t>(request.data(), request.data() + request.wireSize());
}

// assign() takes the size as well as the bytes, because validity depends on how much arrived.
GenericResponsePacket received(const std::vector<std::uint8_t> &bytes) {
    GenericResponsePacket response;
    response.assign(bytes.data(), bytes.size());
    return response;
}

ScanPacket receivedScan(const std::vector<std::uint8_t> &bytes) {
    ScanPacket packet;
    packet.assign(bytes.data(), bytes.size());
    return packet;
}

// Gives distinct neighbouring codes: 100, 107, 114 and so on, up to 541 for the last of 64.
std::vector<std::uint16_t> ramp(std::size_t n) {
    std::vector<std::uint16_t> codes(n);
    for (std::size_t i = 0; i < n; ++i) {
        codes[i] = static_cast<std::uint16_t>(100 + 7 * i);
    }
    return codes;
}

}  // namespace

TEST(RequestPacket, DiscoveryRequestIsTheTwelveKnownBytes) {
    GenericRequestPacket request(Command::Discover);
    request.setParameter(1);
    request.finalize();
    // The last two bytes are the checksum: 0xFFFA + 1 + 12 = 0x10007, which is cut to 0x0007 and
    // stored low byte first.
    EXPECT_EQ(bytesOf(request), (std::vector<std::uint8_t>{0xFA, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01,
                                                           0x00, 0x0C, 0x00, 0x07, 0x00}));
}

TEST(RequestPacket, ChecksumWrapsAroundSixteenBits) {
    const std::uint8_t header[12] = {0xFA, 0xFF, 0x10, 0x00};
    // The words are 0xFFFA and 0x0010, the rest is zero: the sum 0x1000A loses its carry and
    // becomes 0x000A.
    EXPECT_EQ(packetChecksum(header, 0), 0x000A);

    GenericRequestPacket request(Command::GetCalibrationOffset);
    request.setSequence(0xFFFF);
    request.finalize();
    // The full sum is 0x2FF06, so two carries are dropped and 0xFF06 remains.
    EXPECT_EQ(request.checksum(), static_cast<std::uint16_t>(0xFFFA + 0xFFFF + 0xFF01 + 0 + 12));
}

TEST(RequestPacket, PayloadSetterCoversBothHalvesOfTheValue) {
    GenericRequestPacket request(Command::SetNetworkAddress);
    request.setSequence(0x1234);
    request.setPayloadU32(0xC0A80114);  // 192.168.1.20
    request.finalize();
    const auto bytes = bytesOf(request);
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(request.length(), 16);
    // The value is stored low byte first, so the address reads backwards here: 20, 1, 168, 192.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 12, bytes.end()),
              (std::vector<std::uint8_t>{0x14, 0x01, 0xA8, 0xC0}));
    // The payload counts as two words, 0x0114 and 0xC0A8. The total 0x1D3FC is cut to 0xD3FC;
    // summing only one half would give a different result.
    EXPECT_EQ(request.checksum(),
              static_cast<std::uint16_t>(0xFFFA + 0x1234 + 0x0002 + 0 + 16 + 0x0114 + 0xC0A8));
}

TEST(RequestPacket, OverlongLengthNeverReachesPastTheBuffer) {
    GenericRequestPacket request(Command::GetSerialNumber);
    request.setLength(0xFFFF);
    request.finalize();  // must stay inside the 128-byte buffer (ASan watches)
    // The size to send is capped at the buffer, whatever the length field claims.
    EXPECT_EQ(request.wireSize(), GenericRequestPacket::capacity());
}

TEST(ResponsePacket, BodyCoverageFollowsTheLengthField) {
    struct Case {
        std::uint16_t length;
        std::size_t coveredBodyBytes;  // bytes after the header that the checksum includes
    };
    // Only whole 16-bit words are summed. With length 15 there are 3 body bytes: the first two
    // form a word, the third is left out.
    for (const Case c : {Case{12, 0}, Case{13, 0}, Case{15, 2}, Case{16, 4}}) {
        SCOPED_TRACE(c.length);
        std::vector<std::uint8_t> bytes(c.length, 0);
        storeU16Le(&bytes[0], 0xFFFB);
        storeU16Le(&bytes[2], 0x0102);
        storeU16Le(&bytes[8], c.length);
        for (std::size_t i = 12; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(0x30 + i);
        }
        restampChecksum(bytes, c.coveredBodyBytes / 2);
        EXPECT_TRUE(received(bytes).isValid());
        for (std::size_t i = 12; i < bytes.size(); ++i) {
            auto changed = bytes;
            changed[i] ^= 0xFF;
            // Flipping a covered byte must break the checksum, while flipping the odd last byte
            // goes unnoticed. For length 15, bytes 12 and 13 are covered and byte 14 is not.
            EXPECT_EQ(received(changed).isValid(), i >= 12 + c.coveredBodyBytes) << "byte " << i;
        }
    }
}

TEST(ResponsePacket, WrongMagicIsInvalidEvenWithAMatchingChecksum) {
    // The first two are the magic values of requests and scan packets, so a packet of another kind
    // is not mistaken for a response.
    for (std::uint16_t magic : {0xFFFA, 0xFFFF, 0x0000}) {
        ResponseFields fields;
        fields.magic = magic;
        fields.sequence = 7;
        EXPECT_FALSE(received(encodeResponse(fields)).isValid()) << std::hex << magic;
    }
    EXPECT_TRUE(received(encodeResponse(ResponseFields{})).isValid());
}

TEST(ResponsePacket, ValidityIsBoundedByTheBytesReceived) {
    ResponseFields fields;
    fields.payload.assign(20, 'A');
    const auto bytes = encodeResponse(fields);  // length 32
    ASSERT_TRUE(received(bytes).isValid());

    // The length field claims more than arrived.
    GenericResponsePacket shortened;
    shortened.assign(bytes.data(), 31);
    EXPECT_FALSE(shortened.isValid());
    // A header cut short.
    shortened.assign(bytes.data(), 11);
    EXPECT_FALSE(shortened.isValid());
    // A datagram longer than the buffer (the transport records capacity + 1).
    std::vector<std::uint8_t> oversized = bytes;
    oversized.resize(GenericResponsePacket::capacity() + 1, 0);
    EXPECT_FALSE(received(oversized).isValid());
    // Trailing bytes after a consistent packet do not matter.
    std::vector<std::uint8_t> padded = bytes;
    padded.resize(40, 0xEE);
    EXPECT_TRUE(received(padded).isValid());
    // Nothing received yet.
    EXPECT_FALSE(GenericResponsePacket().isValid());
}

TEST(ResponsePacket, LengthBeyondTheBufferIsInvalid) {
    std::vector<std::uint8_t> bytes(GenericResponsePacket::capacity(), 0);
    storeU16Le(&bytes[0], 0xFFFB);
    storeU16Le(&bytes[8], 0xFFFF);
    // The body is zero and adds nothing to the sum, so the checksum fits however many words are
    // counted. The length has to be what fails.
    restampChecksum(bytes, 0);
    EXPECT_FALSE(received(bytes).isValid());
}

TEST(ScanPacket, ValidityChecks) {
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        bool valid;
    };
    ScanFields full;
    full.blockIndex = 23;
    full.word4 = 0xBEEF;
    full.word6 = 0xDEADBEEF;
    full.ranges = ramp(64);
    const auto good = encodeScanPacket(full);

    ScanFields empty;
    auto badIndex = good;
    // Byte 2 holds the block index. 23 is the highest value accepted, so 24 is the first one past
    // the edge.
    badIndex[2] = 24;
    restampChecksum(badIndex, 64);
    auto tooManyPoints = encodeScanPacket(ScanFields{0, 0, 0, ramp(65)});
    auto badMagic = good;
    badMagic[0] = 0xFE;
    restampChecksum(badMagic, 64);
    auto badChecksum = good;
    badChecksum[10] ^= 1;
    auto uncoveredWord4 = good;  // the fields at 4 and 6 are summed too
    // Byte 6 is the low byte of the 32-bit field; the checksum is deliberately not stamped again.
    uncoveredWord4[6] ^= 1;
    auto truncated = good;
    // Leaves 138 of 140 bytes, so exactly the last code is missing.
    truncated.resize(12 + 2 * 63);
    auto oversized = good;
    oversized.resize(ScanPacket::capacity() + 1, 0);

    const std::vector<Case> cases = {
        {"64 points, block 23", good, true},
        {"no points", encodeScanPacket(empty), true},
        {"block index 24", badIndex, false},
        {"65 points", tooManyPoints, false},
        {"wrong magic", badMagic, false},
        {"wrong checksum", badChecksum, false},
        {"changed u32 field", uncoveredWord4, false},
        {"codes missing", truncated, false},
        {"longer than the buffer", oversized, false},
        {"header only 11 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 11), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(receivedScan(c.bytes).isValid(), c.valid) << c.name;
    }
}

TEST(ScanPacket, AccessorsDecodeLittleEndian) {
    ScanFields fields;
    fields.blockIndex = 5;
    fields.ranges = {250, kRangeNoReturn, kRangeBeyondRange};
    const ScanPacket packet = receivedScan(encodeScanPacket(fields));
    ASSERT_TRUE(packet.isValid());
    EXPECT_EQ(packet.blockIndex(), 5);
    EXPECT_EQ(packet.pointCount(), 3);
    EXPECT_EQ(packet.rangeCode(0), 250);
    EXPECT_EQ(packet.data()[12], 0xFA);
    // Codes count hundredths: 250 becomes 2.5, which a float holds exactly, so comparing with ==
    // is sound.
    EXPECT_EQ(decodeRangeCode(packet.rangeCode(0)), 2.5f);
    EXPECT_EQ(decodeRangeCode(packet.rangeCode(1)), 0.0f);
    EXPECT_TRUE(std::isinf(decodeRangeCode(packet.rangeCode(2))));
}

TEST(ByteOrder, NetworkOrderIsTheOrderOfASocketAddress) {
    const std::uint16_t port = numericToNetwork16(2368);
    std::uint8_t bytes[2];
    std::memcpy(bytes, &port, 2);
    // 2368 is 0x0940, and network order puts the high byte 0x09 first in memory on any host.
    EXPECT_EQ(bytes[0], 0x09);
    EXPECT_EQ(bytes[1], 0x40);
    EXPECT_EQ(networkToNumeric16(port), 2368);

    const std::uint32_t address = numericToNetwork32(0xC0A80114);
    std::uint8_t addressBytes[4];
    std::memcpy(addressBytes, &address, 4);
    EXPECT_EQ(addressBytes[0], 192);
    EXPECT_EQ(addressBytes[3], 20);
    EXPECT_EQ(networkToNumeric32(address), 0xC0A80114u);
}
