#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/recording/McapWriter.h"

namespace mcap {

struct Schema {
    uint16_t id = 0;
    std::string name, encoding, data;
};

struct Channel {
    uint16_t id = 0;
    uint16_t schemaId = 0;
    std::string topic, messageEncoding;
    KeyValues metadata;
};

struct Message {
    uint16_t channelId = 0;
    uint32_t sequence = 0;
    uint64_t logTimeNs = 0;
    uint64_t publishTimeNs = 0;
    const uint8_t *data = nullptr;  // valid until the next call to next()
    size_t size = 0;
};

// Reads an MCAP file front to back, as a streaming reader: it needs neither the summary nor
// the footer, so a file cut short (a recorder killed) reads up to its last whole record, and
// then says where it ends. Memory stays bounded whatever the file declares: one record of at
// most kMaxRecordLength, one chunk expanded to at most kMaxChunkUncompressed (and never more
// than it declares, and no more than it truly holds), schemas and channels up to a fixed total.
// Records of unknown type are skipped; CRCs that the writer filled in are checked. Errors are one
// line naming the file and the offset.
class McapReader {
public:
    enum class Status {
        Ok,
        Unreadable,   // cannot open or read the file
        Foreign,      // not an MCAP file
        Truncated,    // ends inside a record, or before the data section's end
        Damaged,      // a record fails its check, cannot be parsed or exceeds a bound
        Unsupported,  // a chunk compression other than zstd or none
    };
    enum class Next { Message, Metadata, End, Error };

    McapReader() = default;
    ~McapReader();
    McapReader(const McapReader &) = delete;
    McapReader &operator=(const McapReader &) = delete;

    // Opens the file and reads the magic and header.
    bool open(const std::string &path);
    // Back to the first record after the header.
    bool rewind();

    // The next message or metadata record; schemas and channels on the way are kept.
    Next next();
    const Message &message() const { return message_; }
    const std::string &metadataName() const { return metadataName_; }
    const KeyValues &metadata() const { return metadata_; }
    // Null when the file has not (yet) defined it.
    const Channel *channel(uint16_t id) const;
    const Schema *schema(uint16_t id) const;
    const std::map<uint16_t, Channel> &channels() const { return channels_; }

    const std::string &profile() const { return profile_; }
    const std::string &library() const { return library_; }
    Status status() const { return status_; }
    const std::string &error() const { return error_; }
    // Where the last message or metadata came from: its record, or the chunk that held it.
    uint64_t lastOffset() const { return inChunk_ ? chunkOffset_ : recordOffset_; }
    // The data section's end was read: the writer closed the file.
    bool closedCleanly() const { return dataEnd_; }

private:
    enum class Read { Record, Eof, Error };
    Read readRecord(uint8_t &opcode);
    bool fail(Status status, uint64_t offset, const std::string &what);
    bool failChunk(const std::string &what);
    bool onRecord(uint8_t opcode, const uint8_t *data, size_t size, uint64_t offset, bool inChunk,
                  bool &isEvent, bool &isEnd);
    bool openChunk(const uint8_t *data, size_t size);
    bool expandZstd(const uint8_t *data, size_t size, uint64_t declared);
    bool parseSchema(const uint8_t *data, size_t size, uint64_t offset);
    bool parseChannel(const uint8_t *data, size_t size, uint64_t offset);

    std::FILE *file_ = nullptr;
    std::string path_;
    uint64_t fileSize_ = 0;
    uint64_t offset_ = 0;        // of the next record in the file
    uint64_t recordOffset_ = 0;  // of the record just read
    uint64_t firstRecord_ = 0;
    uint32_t crc_ = 0;  // of the data section so far
    std::vector<uint8_t> record_;
    std::string profile_, library_;

    // The chunk being read: its records, expanded, and where the next one starts.
    std::vector<uint8_t> chunk_;
    size_t chunkPos_ = 0;
    bool inChunk_ = false;
    uint64_t chunkOffset_ = 0;
    void *zstd_ = nullptr;  // ZSTD_DCtx, reused

    std::map<uint16_t, Schema> schemas_;
    std::map<uint16_t, Channel> channels_;
    size_t definitionBytes_ = 0;  // of schemas and channels kept

    Message message_;
    std::string metadataName_;
    KeyValues metadata_;
    Status status_ = Status::Ok;
    std::string error_;
    bool dataEnd_ = false;
    bool ended_ = false;
};

}  // namespace mcap
