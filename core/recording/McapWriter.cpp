/*
 * Turns schemas, channels, messages and metadata into length-prefixed records and keeps enough
 * bookkeeping to index them when the file is closed. Definitions and metadata are built in
 * `record_` and pass straight through writeOut(), while messages gather in `chunk_` until
 * writeChunk() compresses, indexes and flushes them. writeOut() alone advances `offset_` and
 * `dataCrc_`, so any position that goes into an index has to be taken before the record is
 * written. A failed write closes the file and sets `error_`, after which the null `file_` makes
 * later writes return at once. close() writes the last chunk, then the data end, summary and
 * footer, in that order.
 */
#include "core/recording/McapWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include "core/recording/LittleEndian.h"
#include "core/recording/McapFormat.h"

namespace mcap {

namespace {

using recording::ByteWriter;

// Opens a record in `out`; returns where its length goes, for endRecord.
size_t beginRecord(ByteWriter &w, uint8_t opcode) {
    w.u8(opcode);
    const size_t at = w.size();
    w.u64(0);
    return at;
}

// The length counts only the content, not the opcode or the 8-byte length itself. A data end
// record that begins at 0 has its length at 1 and ends at 13 after its u32, so 13 - 1 - 8 = 4.
void endRecord(ByteWriter &w, size_t lengthAt) {
    w.patch64(lengthAt, w.size() - lengthAt - 8);
}

// The map's size prefix is in bytes, not entries, so it is patched in once the entries are
// written; the 4 bytes of the prefix are left out.
void appendMap(ByteWriter &w, const KeyValues &map) {
    const size_t at = w.size();
    w.u32(0);
    for (const auto &[key, value] : map) {
        w.text32(key);
        w.text32(value);
    }
    w.patch32(at, static_cast<uint32_t>(w.size() - at - 4));
}

uint32_t crc(uint32_t running, const uint8_t *data, size_t size) {
    // zlib takes at most 4 GiB at once; records are far smaller.
    return static_cast<uint32_t>(crc32(running, data, static_cast<uInt>(size)));
}

}  // namespace

McapWriter::~McapWriter() {
    // Must come before the context is freed, since the pending chunk may still be compressed with
    // it.
    close();
    ZSTD_freeCCtx(static_cast<ZSTD_CCtx *>(zstd_));
}

bool McapWriter::fail(const std::string &what) {
    // errno has to be read before fclose, which may change it.
    error_ = what + " " + path_ + ": " + std::strerror(errno);
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    return false;
}

// A recording removed (or replaced by another file) while it is written would take every
// later write into a file nobody can open: that is a failure like a full disk.
bool McapWriter::stillAtPath() {
    struct stat atPath{};
    struct stat written{};
    // The open descriptor keeps working after its path is gone, so write errors would not show
    // this. Device and inode together tell whether the path still leads to the file being written.
    if (stat(path_.c_str(), &atPath) != 0 || fstat(fileno(file_), &written) != 0 ||
        atPath.st_dev != written.st_dev || atPath.st_ino != written.st_ino) {
        error_ = "cannot write " + path_ + ": the file was removed or replaced while recording";
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    return true;
}

uint64_t McapWriter::messagesDurable(uint16_t channelId) const {
    // A channel enters this map only when a chunk with its messages has been flushed, so a missing
    // entry means 0, even if messages are pending.
    const auto it = durableCounts_.find(channelId);
    return it == durableCounts_.end() ? 0 : it->second;
}

bool McapWriter::open(const std::string &path, const WriterOptions &options) {
    // An earlier recording is finished before fopen truncates the path, which may be the same one.
    close();
    return open(std::fopen(path.c_str(), "wb"), path, options);
}

bool McapWriter::open(std::FILE *file, const std::string &path, const WriterOptions &options) {
    // Closing the earlier file can overwrite the errno that explains a null `file`, so it is saved
    // here and restored for fail().
    const int openError = errno;
    close();
    path_ = path;
    options_ = options;
    error_.clear();
    offset_ = 0;
    dataCrc_ = crc(0, nullptr, 0);
    schemas_.clear();
    channels_.clear();
    chunk_.clear();
    chunkIndex_.clear();
    chunkMessages_ = 0;
    chunkIndexes_.clear();
    metadataIndexes_.clear();
    channelCounts_.clear();
    durableCounts_.clear();
    messages_ = durable_ = 0;
    firstNs_ = lastNs_ = 0;
    file_ = file;
    if (!file_) {
        errno = openError;
        return fail("cannot create");
    }
    std::vector<uint8_t> out(kMagic, kMagic + kMagicSize);
    ByteWriter w(out);
    const size_t at = beginRecord(w, kHeader);
    w.text32(options.profile);
    w.text32(options.library);
    endRecord(w, at);
    // Flushed at once, so that even a recording without messages can be recognised by its magic
    // and header.
    return writeOut(out) && (std::fflush(file_) == 0 || fail("cannot write"));
}

bool McapWriter::writeOut(const std::vector<uint8_t> &bytes) {
    if (!file_) {
        return false;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        return fail("cannot write");
    }
    // Runs from the first magic byte. Neither the CRC nor the offset moves when the write fails.
    dataCrc_ = crc(dataCrc_, bytes.data(), bytes.size());
    offset_ += bytes.size();
    return true;
}

void McapWriter::appendSchemaRecord(std::vector<uint8_t> &out, uint16_t id) const {
    const Schema &s = schemas_[id - 1];
    ByteWriter w(out);
    const size_t at = beginRecord(w, kSchema);
    w.u16(id);
    w.text32(s.name);
    w.text32(s.encoding);
    w.text32(s.data);
    endRecord(w, at);
}

void McapWriter::appendChannelRecord(std::vector<uint8_t> &out, uint16_t id) const {
    const Channel &c = channels_[id - 1];
    ByteWriter w(out);
    const size_t at = beginRecord(w, kChannel);
    w.u16(id);
    w.u16(c.schemaId);
    w.text32(c.topic);
    w.text32(c.encoding);
    appendMap(w, c.metadata);
    endRecord(w, at);
}

// Schemas and channels go straight into the data section, ahead of any chunk that uses them,
// so that a streaming reader knows them before their first message.
uint16_t McapWriter::addSchema(const std::string &name, const std::string &encoding,
                               const std::string &data) {
    // The id is the size after the push, so 65535 is the last that fits; one more would wrap to 0,
    // which means failure.
    if (!file_ || schemas_.size() >= 65535) {
        return 0;
    }
    // Stored first because appendSchemaRecord() looks the schema up by id, and kept because the
    // summary repeats it.
    schemas_.push_back({name, encoding, data});
    const auto id = static_cast<uint16_t>(schemas_.size());
    record_.clear();
    appendSchemaRecord(record_, id);
    return writeOut(record_) && (std::fflush(file_) == 0 || fail("cannot write")) ? id : 0;
}

uint16_t McapWriter::addChannel(uint16_t schemaId, const std::string &topic,
                                const std::string &messageEncoding, const KeyValues &metadata) {
    if (!file_ || channels_.size() >= 65535) {
        return 0;
    }
    channels_.push_back({schemaId, topic, messageEncoding, metadata});
    const auto id = static_cast<uint16_t>(channels_.size());
    record_.clear();
    appendChannelRecord(record_, id);
    return writeOut(record_) && (std::fflush(file_) == 0 || fail("cannot write")) ? id : 0;
}

bool McapWriter::writeMessage(uint16_t channelId, uint32_t sequence, uint64_t logTimeNs,
                              uint64_t publishTimeNs, const uint8_t *data, size_t size) {
    if (!file_) {
        return false;
    }
    // Checked before the message is added, so the one that reaches the span opens the next chunk:
    // with a start of 5 s and a span of 1 s, a message at 6 s writes the old chunk first. An
    // earlier log time makes the unsigned difference wrap to a huge value; the second comparison
    // keeps that from ending the chunk.
    if (chunkMessages_ > 0 && logTimeNs - chunkStartNs_ >= options_.chunkSpanNs &&
        logTimeNs >= chunkStartNs_ && !writeChunk()) {
        return false;
    }
    // Without this the minimum and maximum below would still include the previous chunk's times.
    if (chunkMessages_ == 0) {
        chunkStartNs_ = chunkEndNs_ = logTimeNs;
    }
    chunkStartNs_ = std::min(chunkStartNs_, logTimeNs);
    chunkEndNs_ = std::max(chunkEndNs_, logTimeNs);
    // The offset is that of the record's opcode in the uncompressed chunk, so it is taken before
    // the record is appended. With 100-byte payloads the first message is at 0 and the second at
    // 131: 9 bytes of opcode and length, 22 of fields, 100 of data.
    chunkIndex_[channelId].emplace_back(logTimeNs, chunk_.size());
    ByteWriter w(chunk_);
    const size_t at = beginRecord(w, kMessage);
    w.u16(channelId);
    w.u32(sequence);
    w.u64(logTimeNs);
    w.u64(publishTimeNs);
    w.bytes(data, size);
    endRecord(w, at);
    if (messages_ == 0) {
        firstNs_ = lastNs_ = logTimeNs;
    }
    firstNs_ = std::min(firstNs_, logTimeNs);
    lastNs_ = std::max(lastNs_, logTimeNs);
    ++messages_;
    ++chunkMessages_;
    ++channelCounts_[channelId];
    // The limit applies to the uncompressed size, record framing included, and the message that
    // crosses it still belongs to this chunk. If that write fails, the message is counted as
    // written but not as durable.
    return chunk_.size() < options_.chunkBytes || writeChunk();
}

bool McapWriter::flush() {
    return !file_ || chunkMessages_ == 0 || writeChunk();
}

bool McapWriter::writeChunk() {
    const uint8_t *records = chunk_.data();
    size_t recordsSize = chunk_.size();
    std::string compression;
    if (options_.compress) {
        if (!zstd_) {
            zstd_ = ZSTD_createCCtx();
        }
        compressed_.resize(ZSTD_compressBound(chunk_.size()));
        const size_t n = ZSTD_compressCCtx(static_cast<ZSTD_CCtx *>(zstd_), compressed_.data(),
                                           compressed_.size(), chunk_.data(), chunk_.size(), 3);
        // If compression reports an error, the chunk is stored as it is, with an empty compression
        // name.
        if (!ZSTD_isError(n)) {
            records = compressed_.data();
            recordsSize = n;
            compression = "zstd";
        }
    }
    ChunkIndex index{};
    index.startNs = chunkStartNs_;
    index.endNs = chunkEndNs_;
    index.offset = offset_;
    index.uncompressed = chunk_.size();
    index.compressed = recordsSize;
    index.zstd = !compression.empty();

    record_.clear();
    ByteWriter w(record_);
    size_t at = beginRecord(w, kChunk);
    w.u64(chunkStartNs_);
    w.u64(chunkEndNs_);
    w.u64(chunk_.size());
    // Taken over the uncompressed records, so a reader checks it after expanding the chunk.
    w.u32(crc(crc(0, nullptr, 0), chunk_.data(), chunk_.size()));
    w.text32(compression);
    w.u64(recordsSize);
    w.bytes(records, recordsSize);
    endRecord(w, at);
    // Taken before the message indexes are appended, so it covers the chunk record alone, opcode
    // and length included.
    index.length = record_.size();
    for (const auto &[channel, entries] : chunkIndex_) {
        // An absolute file position, as `offset_` still marks the chunk's start. With the chunk at
        // 1000 and 500 bytes long, the first index is at 1500; if it lists 3 messages it takes 9 +
        // 6 + 48 = 63 bytes, and the next is at 1563.
        index.messageIndexOffsets.emplace_back(channel, offset_ + record_.size());
        at = beginRecord(w, kMessageIndex);
        w.u16(channel);
        w.u32(static_cast<uint32_t>(entries.size() * 16));
        for (const auto &[time, offset] : entries) {
            w.u64(time);
            w.u64(offset);
        }
        endRecord(w, at);
    }
    index.messageIndexLength = record_.size() - index.length;
    if (!writeOut(record_) || std::fflush(file_) != 0) {
        // When writeOut() failed it has already closed the file and set the error; a second fail()
        // would replace that message.
        return file_ ? fail("cannot write") : false;
    }
    if (!stillAtPath()) {
        return false;
    }
    chunkIndexes_.push_back(std::move(index));
    // Counted only after the flush and the path check, so messages in a removed file never count
    // as durable.
    durable_ += chunkMessages_;
    for (const auto &[channel, entries] : chunkIndex_) {
        durableCounts_[channel] += entries.size();
    }
    chunkMessages_ = 0;
    chunk_.clear();
    chunkIndex_.clear();
    return true;
}

bool McapWriter::writeMetadata(const std::string &name, const KeyValues &metadata) {
    if (!file_) {
        return false;
    }
    record_.clear();
    ByteWriter w(record_);
    const size_t at = beginRecord(w, kMetadata);
    w.text32(name);
    appendMap(w, metadata);
    endRecord(w, at);
    // Must precede writeOut(), which moves `offset_` past the record.
    metadataIndexes_.push_back({offset_, record_.size(), name});
    return writeOut(record_) && (std::fflush(file_) == 0 || fail("cannot write"));
}

// The summary section, grouped by record type, and the summary offsets that point at each group.
std::vector<uint8_t> McapWriter::summary(uint64_t summaryStart,
                                         std::vector<uint8_t> &offsets) const {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    ByteWriter o(offsets);
    // Called right after a group is complete, before `start` moves on. With the summary at 5000
    // and 120 bytes of schemas, the channel group is recorded at 5120. An empty group gets no
    // offset record.
    auto group = [&](uint8_t opcode, size_t start) {
        if (out.size() > start) {
            const size_t at = beginRecord(o, kSummaryOffset);
            o.u8(opcode);
            o.u64(summaryStart + start);
            o.u64(out.size() - start);
            endRecord(o, at);
        }
    };
    size_t start = out.size();
    for (size_t i = 0; i < schemas_.size(); ++i) {
        appendSchemaRecord(out, static_cast<uint16_t>(i + 1));
    }
    group(kSchema, start);
    start = out.size();
    for (size_t i = 0; i < channels_.size(); ++i) {
        appendChannelRecord(out, static_cast<uint16_t>(i + 1));
    }
    group(kChannel, start);

    start = out.size();
    size_t at = beginRecord(w, kStatistics);
    w.u64(messages_);
    w.u16(static_cast<uint16_t>(schemas_.size()));
    w.u32(static_cast<uint32_t>(channels_.size()));
    w.u32(0);  // attachments
    w.u32(static_cast<uint32_t>(metadataIndexes_.size()));
    w.u32(static_cast<uint32_t>(chunkIndexes_.size()));
    w.u64(firstNs_);
    w.u64(lastNs_);
    const size_t mapAt = w.size();
    w.u32(0);
    for (const auto &[channel, count] : channelCounts_) {
        w.u16(channel);
        w.u64(count);
    }
    // Each entry takes 10 bytes, a u16 and a u64, so two channels give 20.
    w.patch32(mapAt, static_cast<uint32_t>(w.size() - mapAt - 4));
    endRecord(w, at);
    group(kStatistics, start);

    start = out.size();
    for (const MetadataIndex &m : metadataIndexes_) {
        at = beginRecord(w, kMetadataIndex);
        w.u64(m.offset);
        w.u64(m.length);
        w.text32(m.name);
        endRecord(w, at);
    }
    group(kMetadataIndex, start);

    start = out.size();
    for (const ChunkIndex &c : chunkIndexes_) {
        at = beginRecord(w, kChunkIndex);
        w.u64(c.startNs);
        w.u64(c.endNs);
        w.u64(c.offset);
        w.u64(c.length);
        const size_t offsetsAt = w.size();
        w.u32(0);
        for (const auto &[channel, offset] : c.messageIndexOffsets) {
            w.u16(channel);
            w.u64(offset);
        }
        w.patch32(offsetsAt, static_cast<uint32_t>(w.size() - offsetsAt - 4));
        w.u64(c.messageIndexLength);
        w.text32(c.zstd ? "zstd" : "");
        w.u64(c.compressed);
        w.u64(c.uncompressed);
        endRecord(w, at);
    }
    group(kChunkIndex, start);
    return out;
}

bool McapWriter::close() {
    if (!file_) {
        // Without an open file the result tells whether the last recording failed, so a repeated
        // call gives the same answer.
        return error_.empty();
    }
    if (!flush()) {
        return false;
    }
    std::vector<uint8_t> out;
    ByteWriter w(out);
    size_t at = beginRecord(w, kDataEnd);
    // The CRC is read before this record goes through writeOut(), and so covers everything ahead
    // of the data end but not the record itself.
    w.u32(dataCrc_);
    endRecord(w, at);
    if (!writeOut(out)) {
        return false;
    }
    const uint64_t summaryStart = offset_;
    std::vector<uint8_t> offsets;
    std::vector<uint8_t> tail = summary(summaryStart, offsets);
    const uint64_t offsetsStart = summaryStart + tail.size();
    tail.insert(tail.end(), offsets.begin(), offsets.end());
    ByteWriter t(tail);
    // Written by hand because the CRC below also covers the footer's length, which endRecord()
    // would fill in only after the CRC was computed.
    t.u8(kFooter);
    t.u64(kFooterContent);
    t.u64(summaryStart);
    t.u64(offsetsStart);
    // Covers the summary, its offsets and the footer up to this field.
    t.u32(crc(crc(0, nullptr, 0), tail.data(), tail.size()));
    tail.insert(tail.end(), kMagic, kMagic + kMagicSize);
    // fflush hands the bytes to the operating system and fsync then waits for the disk, so the
    // order matters. Chunks are only flushed.
    if (!writeOut(tail) || std::fflush(file_) != 0 || fsync(fileno(file_)) != 0) {
        return file_ ? fail("cannot write") : false;
    }
    const bool closed = std::fclose(file_) == 0;
    // fclose gives up the stream even when it fails, so the pointer is dropped in both cases.
    file_ = nullptr;
    if (!closed) {
        error_ = "cannot close " + path_ + ": " + std::strerror(errno);
    }
    return closed;
}

}  // namespace mcap
