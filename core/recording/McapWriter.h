#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mcap {

using KeyValues = std::map<std::string, std::string>;

struct WriterOptions {
    std::string profile = "ros2";
    std::string library;                // program and version that writes the file
    bool compress = true;               // zstd chunks; false: uncompressed chunks
    uint64_t chunkSpanNs = 1000000000;  // a chunk holds at most this much log time...
    size_t chunkBytes = 1024 * 1024;    // ...and about this many bytes before it is written
};

// Writes an MCAP file as it goes: schemas, channels and metadata go to the file at once;
// messages collect in a chunk that is written, with its message indexes, and flushed to the
// operating system once it spans `chunkSpanNs` of log time or `chunkBytes`. A process killed
// at any moment therefore leaves a file that a streaming reader reads up to the last chunk
// written (messagesDurable()). close() writes the pending chunk, the summary section
// (schemas, channels, statistics, metadata and chunk indexes, with the offsets of each group)
// and the footer, so that indexed readers need not scan. One thread at a time.
class McapWriter {
public:
    McapWriter() = default;
    ~McapWriter();
    McapWriter(const McapWriter &) = delete;
    McapWriter &operator=(const McapWriter &) = delete;

    // Creates (or replaces) the file and writes the magic and header.
    bool open(const std::string &path, const WriterOptions &options);
    // The same on a file already opened for writing, which this takes over; null: the open
    // failed, and errno says why.
    bool open(std::FILE *file, const std::string &path, const WriterOptions &options);
    // Ids from 1; 0 when the file could not be written (error()).
    uint16_t addSchema(const std::string &name, const std::string &encoding,
                       const std::string &data);
    uint16_t addChannel(uint16_t schemaId, const std::string &topic,
                        const std::string &messageEncoding, const KeyValues &metadata = {});
    bool writeMessage(uint16_t channelId, uint32_t sequence, uint64_t logTimeNs,
                      uint64_t publishTimeNs, const uint8_t *data, size_t size);
    bool writeMetadata(const std::string &name, const KeyValues &metadata);
    // Writes the pending chunk now (e.g. when messages stop coming).
    bool flush();
    // Pending chunk, data end, summary, footer; then syncs the file to disk. Safe to call twice.
    bool close();

    bool isOpen() const { return file_ != nullptr; }
    uint64_t messagesWritten() const { return messages_; }
    // Messages in chunks already handed to the operating system: what the file holds.
    uint64_t messagesDurable() const { return durable_; }
    // The same for one channel.
    uint64_t messagesDurable(uint16_t channelId) const;
    // True once a write failed (error() says what); the file is closed then and keeps what was
    // durable before. A file removed or replaced while it is written counts as failed.
    bool failed() const { return !error_.empty(); }
    uint64_t bytesWritten() const { return offset_; }
    // What failed, with the file's name: "cannot write rec.mcap: No space left on device".
    const std::string &error() const { return error_; }

private:
    struct ChunkIndex {
        uint64_t startNs, endNs, offset, length, uncompressed, compressed;
        std::vector<std::pair<uint16_t, uint64_t>> messageIndexOffsets;
        uint64_t messageIndexLength;
        bool zstd;
    };
    struct MetadataIndex {
        uint64_t offset, length;
        std::string name;
    };

    bool writeOut(const std::vector<uint8_t> &bytes);  // to the file, CRC and offset kept
    bool writeChunk();
    bool fail(const std::string &what);
    bool stillAtPath();
    void appendSchemaRecord(std::vector<uint8_t> &out, uint16_t id) const;
    void appendChannelRecord(std::vector<uint8_t> &out, uint16_t id) const;
    std::vector<uint8_t> summary(uint64_t summaryStart, std::vector<uint8_t> &offsets) const;

    std::FILE *file_ = nullptr;
    std::string path_;
    std::string error_;
    WriterOptions options_;
    uint64_t offset_ = 0;
    uint32_t dataCrc_ = 0;

    struct Schema {
        std::string name, encoding, data;
    };
    struct Channel {
        uint16_t schemaId;
        std::string topic, encoding;
        KeyValues metadata;
    };
    std::vector<Schema> schemas_;    // id = index + 1
    std::vector<Channel> channels_;  // id = index + 1

    // The chunk being filled: Message records, and per channel (log time, offset in it).
    std::vector<uint8_t> chunk_;
    std::map<uint16_t, std::vector<std::pair<uint64_t, uint64_t>>> chunkIndex_;
    uint64_t chunkStartNs_ = 0, chunkEndNs_ = 0;
    uint64_t chunkMessages_ = 0;
    std::vector<uint8_t> compressed_;
    std::vector<uint8_t> record_;
    void *zstd_ = nullptr;  // ZSTD_CCtx, reused

    std::vector<ChunkIndex> chunkIndexes_;
    std::vector<MetadataIndex> metadataIndexes_;
    std::map<uint16_t, uint64_t> channelCounts_;
    std::map<uint16_t, uint64_t> durableCounts_;
    uint64_t messages_ = 0, durable_ = 0;
    uint64_t firstNs_ = 0, lastNs_ = 0;
};

}  // namespace mcap
