// The MCAP container: what the writer puts in comes back out of the streaming reader, across
// chunks, with and without compression, closed or cut short; and damaged or hostile files end
// in one error line naming the file and offset, after every message before the damage.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zstd.h>

#include "core/recording/LittleEndian.h"
#include "core/recording/McapFormat.h"
#include "core/recording/McapReader.h"
#include "core/recording/McapWriter.h"
#include "tests/recording/FileBytes.h"

namespace {

using mcap::McapReader;
using Status = McapReader::Status;
using Next = McapReader::Next;

// Checks the MCAP writer and reader against each other, then the reader alone against damaged and
// hand-built files. messages() makes repeatable content, writeFile() stores it, and readAll()
// compares each message with the one sent at the same position, so order is checked along with
// content. Damage is done on byte vectors: prefixes of a good file, single flipped bits, or
// records put together by fileStart(), chunk(), message() and record(). Results are judged by the
// reader's status, the number of messages handed out and part of the error line.
std::string tempPath(const std::string &name) {
    return ::testing::TempDir() + "quillon_mcap_" + name + ".mcap";
}

// What the reader must give back for one message; the place in the vector is the expected place in
// the file.
struct Sent {
    uint16_t channel;
    uint32_t sequence;
    uint64_t logTime, publishTime;
    std::vector<uint8_t> data;
};

// Messages on two channels, 30 per second over `seconds`, of varying size and content.
std::vector<Sent> messages(int seconds) {
    std::vector<Sent> out;
    // Channels alternate between 1 and 2, the ids writeFile() expects from addChannel. Five
    // seconds give 150 messages, 33333333 ns apart.
    for (uint32_t k = 0; k < static_cast<uint32_t>(30 * seconds); ++k) {
        Sent m{static_cast<uint16_t>(1 + k % 2),
               k,
               1765800000000000000ull + k * 33333333ull,
               1765800000000000000ull + k * 33333333ull - 5000,
               {}};
        // Sizes run from 100 to 999 bytes: message 0 has 100, message 1 has 137, and message 25
        // wraps round to 125.
        m.data.resize(100 + (k * 37) % 900);
        for (size_t i = 0; i < m.data.size(); ++i) {
            // The bytes depend on both the message and the position, so swapped or shifted
            // payloads show up as differences.
            m.data[i] = static_cast<uint8_t>(k * 131 + i * (i % 5));
        }
        out.push_back(std::move(m));
    }
    return out;
}

// Writes `sent`; closed unless `close` is false. Returns the messages the writer made durable.
uint64_t writeFile(const std::string &path, const std::vector<Sent> &sent, bool compress,
                   bool close = true) {
    mcap::McapWriter writer;
    mcap::WriterOptions options;
    options.library = "quillon test";
    options.compress = compress;
    EXPECT_TRUE(writer.open(path, options)) << writer.error();
    const uint16_t schema = writer.addSchema("test_msgs/msg/Blob", "ros2msg", "uint8[] data\n");
    // The messages carry fixed channel numbers, so the two channels must be added in this order
    // and get ids 1 and 2.
    EXPECT_EQ(writer.addChannel(schema, "/a", "cdr", {{"k", "v"}}), 1);
    EXPECT_EQ(writer.addChannel(schema, "/b", "cdr"), 2);
    EXPECT_TRUE(writer.writeMetadata("scanner", {{"serial", "42"}, {"family", "tavi"}}));
    for (const Sent &m : sent) {
        EXPECT_TRUE(writer.writeMessage(m.channel, m.sequence, m.logTime, m.publishTime,
                                        m.data.data(), m.data.size()))
            << writer.error();
    }
    // A closed file must hold everything, so the expected count is simply the number sent.
    if (close) {
        EXPECT_TRUE(writer.close()) << writer.error();
        return sent.size();
    }
    // What a killed process leaves: the file as it stands, without the pending chunk.
    const auto bytes = readBytes(path);
    EXPECT_EQ(writer.bytesWritten(), bytes.size());  // nothing held back in stdio
    // The order matters here. The bytes and this count are taken while the last chunk is still
    // pending; close() then goes on writing to the file, and writeBytes() puts the earlier bytes
    // back over the result.
    const uint64_t durable = writer.messagesDurable();
    writer.close();
    writeBytes(path, bytes);
    return durable;
}

// Reads every message, checking each against `sent`; returns how many and how it ended.
Next readAll(McapReader &reader, const std::vector<Sent> &sent, uint64_t &count,
             bool &metadataSeen) {
    // Both results are reset, so the same variables serve again after a rewind.
    count = 0;
    metadataSeen = false;
    Next next;
    while ((next = reader.next()) != Next::End && next != Next::Error) {
        if (next == Next::Metadata) {
            // The name is tested first, so "serial" is looked up only in the scanner's own record.
            metadataSeen =
                reader.metadataName() == "scanner" && reader.metadata().at("serial") == "42";
            continue;
        }
        const mcap::Message &m = reader.message();
        EXPECT_LT(count, sent.size());
        // EXPECT_LT reports but does not stop, so this check keeps the index below in range.
        // Leaving here returns Next::Message, which also fails the callers that expect End.
        if (count >= sent.size()) {
            break;
        }
        const Sent &s = sent[count];
        EXPECT_EQ(m.channelId, s.channel);
        EXPECT_EQ(m.sequence, s.sequence);
        EXPECT_EQ(m.logTimeNs, s.logTime);
        EXPECT_EQ(m.publishTimeNs, s.publishTime);
        EXPECT_EQ(std::vector<uint8_t>(m.data, m.data + m.size), s.data) << "message " << count;
        ++count;
    }
    return next;
}

TEST(McapContainer, RoundTripClosedAndCutShort) {
    const auto sent = messages(5);
    for (const bool compress : {true, false}) {
        for (const bool close : {true, false}) {
            SCOPED_TRACE(std::string(compress ? "zstd" : "uncompressed") +
                         (close ? ", closed" : ", cut short"));
            const std::string path = tempPath("round_trip");
            // With 150 messages sent, a cut file must still hold at least 119; a closed one
            // returns all 150 here.
            const uint64_t durable = writeFile(path, sent, compress, close);
            // About a second per chunk: a cut costs at most the last second.
            EXPECT_GE(durable, sent.size() - 31);
            McapReader reader;
            ASSERT_TRUE(reader.open(path)) << reader.error();
            EXPECT_EQ(reader.profile(), "ros2");
            EXPECT_EQ(reader.library(), "quillon test");
            uint64_t count = 0;
            bool metadata = false;
            EXPECT_EQ(readAll(reader, sent, count, metadata), Next::End) << reader.error();
            EXPECT_EQ(count, durable);
            EXPECT_TRUE(metadata);
            // Both kinds of file end with Next::End, so closedCleanly() is what tells a cut
            // recording from a closed one.
            EXPECT_EQ(reader.closedCleanly(), close);
            ASSERT_NE(reader.channel(1), nullptr);
            EXPECT_EQ(reader.channel(1)->topic, "/a");
            EXPECT_EQ(reader.channel(1)->metadata.at("k"), "v");
            EXPECT_EQ(reader.schema(reader.channel(2)->schemaId)->name, "test_msgs/msg/Blob");
            // Again from the start, as a looping replay does.
            ASSERT_TRUE(reader.rewind());
            EXPECT_EQ(readAll(reader, sent, count, metadata), Next::End) << reader.error();
            EXPECT_EQ(count, durable);
            std::remove(path.c_str());
        }
    }
}

// A closed file carries the summary an indexed reader seeks to: the footer points at it and
// ends the file, and the magic closes it.
TEST(McapContainer, ClosedFileEndsWithSummaryFooterAndMagic) {
    const std::string path = tempPath("summary");
    writeFile(path, messages(3), true);
    const auto bytes = readBytes(path);
    // The footer record takes 29 bytes: 1 for the opcode, 8 for the length and 20 of content,
    // which is two 8-byte offsets and a 4-byte CRC. With the magic at both ends a file needs more
    // than 45 bytes, which keeps the subtractions below from wrapping.
    ASSERT_GT(bytes.size(), 2 * mcap::kMagicSize + 29);
    EXPECT_TRUE(std::equal(mcap::kMagic, mcap::kMagic + 8, bytes.end() - 8));
    const size_t footer = bytes.size() - 8 - 29;
    ASSERT_EQ(bytes[footer], mcap::kFooter);
    // Skips the footer's opcode and length, 1 + 8 bytes, to reach its content.
    recording::ByteReader r(bytes.data() + footer + 9, 20);
    const uint64_t summaryStart = r.u64();
    const uint64_t offsetsStart = r.u64();
    ASSERT_LT(summaryStart, offsetsStart);
    ASSERT_LT(offsetsStart, footer);
    // The offsets count from the start of the file, so they index `bytes` directly. Each must land
    // on an opcode: a schema opens the summary, and a summary offset record opens the last
    // section.
    EXPECT_EQ(bytes[summaryStart], mcap::kSchema);
    EXPECT_EQ(bytes[offsetsStart], mcap::kSummaryOffset);
    // The data end record takes 13 bytes (1 opcode, 8 length, 4 CRC) and must stand directly
    // before the summary.
    EXPECT_EQ(bytes[summaryStart - 13], mcap::kDataEnd);
    std::remove(path.c_str());
}

// Every cut of a file reads the messages before it, then ends or says where it was cut.
TEST(McapContainer, EveryTruncationReadsAPrefix) {
    const auto sent = messages(2);
    const std::string whole = tempPath("whole");
    writeFile(whole, sent, true);
    const auto bytes = readBytes(whole);
    const std::string path = tempPath("cut");
    uint64_t previous = 0;
    // Every length through the header and first records, then a stride that lands everywhere.
    for (size_t length = 0; length < bytes.size(); length += length < 400 ? 1 : 97) {
        writeBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
        McapReader reader;
        // A cut inside the magic or the header may already fail in open(). Either status is
        // accepted, and `previous` stays as it was because nothing was read.
        if (!reader.open(path)) {
            EXPECT_TRUE(reader.status() == Status::Foreign || reader.status() == Status::Truncated)
                << reader.error();
            continue;
        }
        uint64_t count = 0;
        bool metadata = false;
        // A cut between two records may end normally; any other cut must be reported as Truncated,
        // not as Damaged.
        if (readAll(reader, sent, count, metadata) == Next::Error) {
            EXPECT_EQ(reader.status(), Status::Truncated) << reader.error();
            EXPECT_NE(reader.error().find(path + ": ends inside a record at offset "),
                      std::string::npos)
                << reader.error();
        }
        // Applies to both endings: messages read before an error count as much as those before a
        // normal end.
        EXPECT_GE(count, previous) << "a longer cut reads fewer messages at " << length;
        previous = count;
    }
    // The last length tried is at most 97 bytes short of the whole, so it cuts only the tail of
    // the file, behind the messages, and all 60 must be read.
    EXPECT_EQ(previous, sent.size());
    std::remove(whole.c_str());
    std::remove(path.c_str());
}

// Record building for crafted files.
void record(std::vector<uint8_t> &out, uint8_t opcode, const std::vector<uint8_t> &content) {
    // Appends to `out`, so calls in a row lay records one after another: opcode, 8-byte content
    // length, content.
    recording::ByteWriter w(out);
    w.u8(opcode);
    w.u64(content.size());
    w.bytes(content.data(), content.size());
}

// The magic and a header record, the start shared by the crafted files. None of them gets a data
// end or footer, and the one expected to be Ok must still read to its end.
std::vector<uint8_t> fileStart() {
    std::vector<uint8_t> out(mcap::kMagic, mcap::kMagic + 8);
    std::vector<uint8_t> header;
    recording::ByteWriter h(header);
    h.text32("ros2");
    h.text32("crafted");
    record(out, mcap::kHeader, header);
    return out;
}

// `declared` is the uncompressed size the chunk claims, kept apart from the real records so that a
// test can make the two disagree. A CRC of 0 means in MCAP that there is none to check. Returns
// only the content; record() adds the opcode and length.
std::vector<uint8_t> chunk(uint64_t declared, const std::string &compression,
                           const std::vector<uint8_t> &records, uint32_t crc = 0) {
    std::vector<uint8_t> content;
    recording::ByteWriter w(content);
    w.u64(0);
    w.u64(0);
    w.u64(declared);
    w.u32(crc);
    w.text32(compression);
    w.u64(records.size());
    w.bytes(records.data(), records.size());
    return content;
}

// A whole record, opcode and length included, ready to go inside a chunk. It takes 35 bytes: 9 in
// front and 26 of content, the last 4 being the payload. The crafted files declare no channel for
// it.
std::vector<uint8_t> message(uint16_t channel, uint32_t sequence) {
    std::vector<uint8_t> content;
    recording::ByteWriter w(content);
    w.u16(channel);
    w.u32(sequence);
    w.u64(1);
    w.u64(1);
    w.u32(0xdeadbeef);
    std::vector<uint8_t> out;
    record(out, mcap::kMessage, content);
    return out;
}

// compressBound gives the worst-case size, so the buffer cannot be too small; the resize then
// trims it to what was written.
std::vector<uint8_t> zstd(const std::vector<uint8_t> &raw) {
    std::vector<uint8_t> out(ZSTD_compressBound(raw.size()));
    out.resize(ZSTD_compress(out.data(), out.size(), raw.data(), raw.size(), 1));
    return out;
}

TEST(McapContainer, DamagedAndHostileFiles) {
    const std::string path = tempPath("hostile");
    const auto sent = messages(2);
    writeFile(path, sent, true);
    const auto good = readBytes(path);
    // 64 MiB of zeros shrink to a small input, which bombFile wraps in a chunk that claims only
    // 1000 bytes.
    const std::vector<uint8_t> bomb = zstd(std::vector<uint8_t>(64 * 1024 * 1024, 0));

    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        Status status;      // Ok: reads to its end
        uint64_t messages;  // read before the end or error
        const char *error;  // part of the error line
    };
    std::vector<uint8_t> flipped = good;
    flipped[good.size() / 3] ^= 0x40;  // inside the first compressed chunk
    std::vector<uint8_t> badDataCrc = good;
    // The footer's content is the 20 bytes before the closing magic, and its first 8 bytes are the
    // offset where the summary starts.
    const auto summaryStart = [&] {
        recording::ByteReader r(good.data() + good.size() - 8 - 20, 8);
        return r.u64();
    }();
    // The 4 bytes before the summary are that CRC. The chunks themselves stay intact, so every
    // message is handed out before the mismatch is found.
    badDataCrc[summaryStart - 4] ^= 1;  // the data end's CRC
    std::vector<uint8_t> unknown = fileStart();
    // MCAP leaves opcodes from 0x80 up to private use, so the reader must step over these 100
    // bytes and still deliver the message in the chunk behind them.
    record(unknown, 0x80, std::vector<uint8_t>(100, 7));
    record(unknown, mcap::kChunk, chunk(message(1, 5).size(), "", message(1, 5)));
    std::vector<uint8_t> absurd = fileStart();
    absurd.push_back(mcap::kChunk);
    // A length of 2^64 - 1, which would wrap round if it were added to an offset.
    absurd.insert(absurd.end(), 8, 0xff);
    absurd.insert(absurd.end(), 64, 0);
    std::vector<uint8_t> huge = fileStart();
    // Claims to expand to 1 TiB, though the compressed data holds one small message.
    record(huge, mcap::kChunk, chunk(1ull << 40, "zstd", zstd(message(1, 5))));
    std::vector<uint8_t> bombFile = fileStart();
    record(bombFile, mcap::kChunk, chunk(1000, "zstd", bomb));
    std::vector<uint8_t> lz4 = fileStart();
    record(lz4, mcap::kChunk, chunk(10, "lz4", std::vector<uint8_t>(10, 1)));
    std::vector<uint8_t> badChunkCrc = fileStart();
    // Only a nonzero CRC is checked, and 12345 does not match these records.
    record(badChunkCrc, mcap::kChunk, chunk(message(1, 5).size(), "", message(1, 5), 12345));
    std::vector<uint8_t> overrun = fileStart();
    std::vector<uint8_t> inner = message(1, 5);
    // Byte 1 is the lowest byte of the little-endian length. It becomes 200 where 26 bytes follow,
    // while the chunk's own sizes stay correct.
    inner[1] = 200;  // its length runs past the chunk
    record(overrun, mcap::kChunk, chunk(inner.size(), "", inner));
    std::vector<uint8_t> foreign = {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0};

    const std::vector<Case> cases = {
        {"unknown opcode skipped", unknown, Status::Ok, 1, ""},
        {"flipped byte in a chunk", flipped, Status::Damaged, 0, "chunk"},
        {"data section CRC", badDataCrc, Status::Damaged, sent.size(), "CRC"},
        {"absurd length", absurd, Status::Damaged, 0, "longer than the file"},
        {"declared expansion beyond the bound", huge, Status::Damaged, 0, "more than a reader"},
        {"decompression bomb", bombFile, Status::Damaged, 0, "expand to the 1000 bytes"},
        {"lz4", lz4, Status::Unsupported, 0, "lz4"},
        {"chunk CRC", badChunkCrc, Status::Damaged, 0, "fails its CRC"},
        {"record overruns its chunk", overrun, Status::Damaged, 0, "overruns its chunk"},
        {"foreign", foreign, Status::Foreign, 0, "is not an MCAP recording"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, c.bytes);
        McapReader reader;
        uint64_t count = 0;
        // Some files fail in open() and others in next(); the checks after the loop treat both
        // alike, with a count of 0 when open() fails.
        if (reader.open(path)) {
            Next next;
            while ((next = reader.next()) == Next::Message || next == Next::Metadata) {
                count += next == Next::Message;
            }
        }
        EXPECT_EQ(reader.status(), c.status) << reader.error();
        // How many messages precede the flipped byte depends on how the data was split and
        // compressed, so only an upper limit is checked.
        if (c.name == std::string("flipped byte in a chunk")) {
            EXPECT_LT(count, sent.size());
        } else {
            EXPECT_EQ(count, c.messages);
        }
        EXPECT_NE(reader.error().find(c.error), std::string::npos) << reader.error();
        if (c.status != Status::Ok) {
            EXPECT_EQ(reader.error().find('\n'), std::string::npos);
            EXPECT_NE(reader.error().find(path), std::string::npos) << reader.error();
            // A foreign file is refused as a whole, so its error line need not name an offset.
            if (c.status != Status::Foreign) {
                EXPECT_NE(reader.error().find(" at offset "), std::string::npos) << reader.error();
            }
        }
    }
    std::remove(path.c_str());
}

}  // namespace
