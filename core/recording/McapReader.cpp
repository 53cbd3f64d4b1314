/*
 * Walks an MCAP file record by record and hands out messages and metadata, keeping the schemas and
 * channels it passes. open() checks the magic and the header and ends in rewind(). After that
 * next() takes records from the file through readRecord() or, while inChunk_ is set, from the
 * expanded bytes in chunk_, and gives both to onRecord(). A failure goes through fail() into
 * status_ and error_, and next() then returns Error until rewind() or open() clears it.
 */
#include "core/recording/McapReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <zlib.h>
#include <zstd.h>

#include "core/recording/LittleEndian.h"
#include "core/recording/McapFormat.h"

namespace mcap {

namespace {

using recording::ByteReader;

// Schemas and channels a file may define in all: a LaserScan definition is about 3 kB.
constexpr size_t kMaxDefinitionBytes = 16 * 1024 * 1024;

// Callers pass at most 128 MiB, the bound on an expanded chunk, so narrowing to uInt loses
// nothing. A null pointer gives zlib's starting value, hence the nested call wherever a CRC
// begins.
uint32_t crcOf(uint32_t running, const uint8_t *data, size_t size) {
    return static_cast<uint32_t>(crc32(running, data, static_cast<uInt>(size)));
}

// A map<string, string> with its u32 byte length; false when it overruns.
bool readMap(ByteReader &r, KeyValues &out) {
    // The length counts the bytes of the entries, not their number: one entry "a" to "b" is 4 + 1
    // + 4 + 1 = 10.
    const uint32_t length = r.u32();
    const uint8_t *bytes = r.span(length);
    if (!bytes) {
        return false;
    }
    // A reader over just these bytes keeps an entry from running on into the fields after the map.
    // Each turn consumes at least a length field or clears ok(), so the loop ends.
    ByteReader m(bytes, length);
    while (m.ok() && m.remaining() > 0) {
        std::string key = m.text32();
        std::string value = m.text32();
        if (m.ok()) {
            out[std::move(key)] = std::move(value);
        }
    }
    return m.ok();
}

}  // namespace

McapReader::~McapReader() {
    if (file_) {
        std::fclose(file_);
    }
    ZSTD_freeDCtx(static_cast<ZSTD_DCtx *>(zstd_));
}

// Returns false so that a caller can record the failure and leave in one statement. With status_
// no longer Ok, the loop in next() does not run.
bool McapReader::fail(Status status, uint64_t offset, const std::string &what) {
    status_ = status;
    error_ = path_ + ": " + what + " at offset " + std::to_string(offset);
    return false;
}

bool McapReader::failChunk(const std::string &what) {
    return fail(Status::Damaged, chunkOffset_,
                what + " (record " + std::to_string(chunkPos_) + " bytes into the chunk)");
}

bool McapReader::open(const std::string &path) {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    path_ = path;
    status_ = Status::Ok;
    error_.clear();
    firstRecord_ = 0;
    schemas_.clear();
    channels_.clear();
    definitionBytes_ = 0;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        status_ = Status::Unreadable;
        error_ = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if (fseeko(file_, 0, SEEK_END) != 0 ||
        (fileSize_ = static_cast<uint64_t>(ftello(file_)), fseeko(file_, 0, SEEK_SET) != 0)) {
        return fail(Status::Unreadable, 0, std::string("cannot read: ") + std::strerror(errno));
    }
    uint8_t magic[kMagicSize];
    const size_t got = std::fread(magic, 1, kMagicSize, file_);
    // Five bytes decide whether this is MCAP at all, the rest only which failure to report: a
    // 3-byte file is Foreign, one that stops after 6 right bytes is Truncated, one with 8 bytes
    // but another version is Unsupported.
    if (got < 5 || std::memcmp(magic, kMagic, 5) != 0) {
        status_ = Status::Foreign;
        error_ = path + " is not an MCAP recording";
        return false;
    }
    if (got < kMagicSize || std::memcmp(magic, kMagic, kMagicSize) != 0) {
        return fail(got < kMagicSize ? Status::Truncated : Status::Unsupported, 5,
                    got < kMagicSize ? "ends inside the magic" : "unknown MCAP major version");
    }
    offset_ = kMagicSize;
    crc_ = crcOf(crcOf(0, nullptr, 0), magic, kMagicSize);
    uint8_t opcode = 0;
    const Read read = readRecord(opcode);
    if (read == Read::Error) {
        return false;
    }
    if (read == Read::Eof || opcode != kHeader) {
        return fail(read == Read::Eof ? Status::Truncated : Status::Damaged, kMagicSize,
                    "no header record");
    }
    ByteReader r(record_.data(), record_.size());
    profile_ = r.text32();
    library_ = r.text32();
    if (!r.ok()) {
        return fail(Status::Damaged, kMagicSize, "header record cannot be parsed");
    }
    // With an empty profile and library this is 8 + 9 + 8 = 25. offset_ already equals it, so the
    // rewind() below resets state without reading anything.
    firstRecord_ = offset_;
    return rewind();
}

// Clears a failure too, so a damaged file can be walked again up to the same place. Schemas and
// channels stay, and their definitions are passed over as repeats the next time.
bool McapReader::rewind() {
    if (!file_ || (status_ != Status::Ok && firstRecord_ == 0)) {
        return false;
    }
    if (offset_ != firstRecord_) {
        // The data section's CRC starts over with the bytes before the first record.
        std::vector<uint8_t> head(firstRecord_);
        if (fseeko(file_, 0, SEEK_SET) != 0 ||
            std::fread(head.data(), 1, head.size(), file_) != head.size()) {
            return fail(Status::Unreadable, 0, std::string("cannot read: ") + std::strerror(errno));
        }
        crc_ = crcOf(crcOf(0, nullptr, 0), head.data(), head.size());
    }
    offset_ = firstRecord_;
    status_ = Status::Ok;
    error_.clear();
    inChunk_ = false;
    chunk_.clear();
    dataEnd_ = ended_ = false;
    return true;
}

// Eof means that the file stopped exactly between two records; a stop inside one is an Error, with
// status_ set.
McapReader::Read McapReader::readRecord(uint8_t &opcode) {
    uint8_t prefix[kRecordPrefix];
    recordOffset_ = offset_;
    const size_t got = std::fread(prefix, 1, kRecordPrefix, file_);
    if (got == 0 && !std::ferror(file_)) {
        return Read::Eof;
    }
    if (got < kRecordPrefix) {
        if (std::ferror(file_)) {
            fail(Status::Unreadable, offset_, std::string("cannot read: ") + std::strerror(errno));
        } else {
            fail(Status::Truncated, offset_, "ends inside a record");
        }
        return Read::Error;
    }
    opcode = prefix[0];
    ByteReader r(prefix + 1, 8);
    const uint64_t length = r.u64();
    const uint64_t left = fileSize_ - offset_ - kRecordPrefix;
    // Both length checks come before the buffer grows. A length that merely passes the end reads
    // as a cut file, one above kMaxRecordLength as damage: with 40 bytes left, 100 is Truncated
    // and 1 TiB is Damaged.
    if (length > kMaxRecordLength && length <= left) {
        fail(Status::Damaged, offset_,
             "a record of " + std::to_string(length) + " bytes, more than a reader takes");
        return Read::Error;
    }
    if (length > left) {
        fail(length > kMaxRecordLength ? Status::Damaged : Status::Truncated, offset_,
             length > kMaxRecordLength ? "a record longer than the file" : "ends inside a record");
        return Read::Error;
    }
    record_.resize(length);
    if (std::fread(record_.data(), 1, length, file_) != length) {
        fail(Status::Unreadable, offset_, "cannot read the record");
        return Read::Error;
    }
    offset_ += kRecordPrefix + length;
    // The data end record carries the CRC of what precedes it, so neither it nor anything after it
    // may enter crc_.
    if (opcode != kDataEnd && !dataEnd_) {
        crc_ = crcOf(crc_, prefix, kRecordPrefix);
        crc_ = crcOf(crc_, record_.data(), record_.size());
    }
    return Read::Record;
}

McapReader::Next McapReader::next() {
    while (status_ == Status::Ok && !ended_ && file_) {
        bool isEvent = false;
        bool isEnd = false;
        if (inChunk_) {
            if (chunkPos_ < chunk_.size()) {
                if (chunk_.size() - chunkPos_ < kRecordPrefix) {
                    failChunk("a record overruns its chunk");
                    break;
                }
                const uint8_t opcode = chunk_[chunkPos_];
                ByteReader r(chunk_.data() + chunkPos_ + 1, 8);
                const uint64_t length = r.u64();
                // Comparing with what is left, instead of adding to chunkPos_, keeps a huge length
                // from wrapping round. In a 41-byte chunk at position 0 the longest content
                // accepted is 32.
                if (length > chunk_.size() - chunkPos_ - kRecordPrefix) {
                    failChunk("a record overruns its chunk");
                    break;
                }
                const uint8_t *data = chunk_.data() + chunkPos_ + kRecordPrefix;
                if (!onRecord(opcode, data, length, chunkOffset_, true, isEvent, isEnd)) {
                    break;
                }
                // Moved after onRecord(), so that failChunk() names the start of the bad record.
                // message_.data keeps pointing into chunk_, which stays as it is until a later
                // call.
                chunkPos_ += kRecordPrefix + length;
                if (isEvent) {
                    return Next::Message;  // the only event a chunk holds
                }
                continue;
            }
            // Cleared here and not with the last message, because lastOffset() must still name the
            // chunk once that message has been returned.
            inChunk_ = false;
        }
        uint8_t opcode = 0;
        const Read read = readRecord(opcode);
        if (read == Read::Error) {
            break;
        }
        if (read == Read::Eof) {
            ended_ = true;  // cut short between two records: everything before it is whole
            break;
        }
        if (!onRecord(opcode, record_.data(), record_.size(), recordOffset_, false, isEvent,
                      isEnd)) {
            break;
        }
        if (isEvent) {
            return opcode == kMessage ? Next::Message : Next::Metadata;
        }
    }
    return status_ == Status::Ok ? Next::End : Next::Error;
}

bool McapReader::onRecord(uint8_t opcode, const uint8_t *data, size_t size, uint64_t offset,
                          bool inChunk, bool &isEvent, bool &isEnd) {
    switch (opcode) {
        case kSchema:
            return parseSchema(data, size, offset);
        case kChannel:
            return parseChannel(data, size, offset);
        case kMessage: {
            // The fixed fields take 2 + 4 + 8 + 8 = 22 bytes and the payload is whatever follows,
            // so a 30-byte record carries 8. It is not copied: data points into record_ or chunk_.
            ByteReader r(data, size);
            message_.channelId = r.u16();
            message_.sequence = r.u32();
            message_.logTimeNs = r.u64();
            message_.publishTimeNs = r.u64();
            if (!r.ok()) {
                return inChunk ? failChunk("a message record too short")
                               : fail(Status::Damaged, offset, "a message record too short");
            }
            message_.size = r.remaining();
            message_.data = r.span(message_.size);
            isEvent = true;
            return true;
        }
        case kChunk:
            // Opening it would replace chunk_ while next() is still walking through it.
            return inChunk ? failChunk("a chunk inside a chunk") : openChunk(data, size);
        case kMetadata: {
            if (inChunk) {
                return true;
            }
            ByteReader r(data, size);
            metadataName_ = r.text32();
            metadata_.clear();
            if (!readMap(r, metadata_) || !r.ok()) {
                return fail(Status::Damaged, offset, "a metadata record cannot be parsed");
            }
            // The previous message's pointer may refer to record_, which readRecord() has just
            // overwritten.
            message_.data = nullptr;
            isEvent = true;
            return true;
        }
        case kDataEnd: {
            if (inChunk) {
                return true;
            }
            ByteReader r(data, size);
            const uint32_t crc = r.u32();
            if (r.ok() && crc != 0 && crc != crc_) {
                return fail(Status::Damaged, offset, "the data section fails its CRC");
            }
            dataEnd_ = ended_ = isEnd = true;
            return true;
        }
        case kFooter:
            // A footer with no data end record before it also ends the reading, but
            // closedCleanly() then stays false.
            ended_ = isEnd = !inChunk;
            return true;
        default:
            return true;  // indexes, statistics, attachments and types added later: not needed here
    }
}

// Each failure returns before inChunk_ is set, so next() never walks through a chunk that was
// rejected.
bool McapReader::openChunk(const uint8_t *data, size_t size) {
    chunkOffset_ = recordOffset_;
    chunkPos_ = 0;
    ByteReader r(data, size);
    r.u64();  // message start and end time
    r.u64();
    const uint64_t uncompressed = r.u64();
    const uint32_t crc = r.u32();
    const std::string compression = r.text32();
    const uint64_t recordsSize = r.u64();
    // ok() is asked first because a failed read yields a size of 0, which would pass the
    // comparison. The size is compared at its full 64 bits, before it is narrowed to size_t.
    const uint8_t *records = r.ok() && recordsSize <= r.remaining() ? r.span(recordsSize) : nullptr;
    if (!records) {
        return fail(Status::Damaged, chunkOffset_, "a chunk record cannot be parsed");
    }
    if (uncompressed > kMaxChunkUncompressed) {
        return fail(Status::Damaged, chunkOffset_,
                    "a chunk declares " + std::to_string(uncompressed) +
                        " bytes expanded, more than a reader takes");
    }
    if (compression.empty()) {
        if (recordsSize != uncompressed) {
            return fail(Status::Damaged, chunkOffset_, "a chunk's size disagrees with its records");
        }
        chunk_.assign(records, records + recordsSize);
    } else if (compression == "zstd") {
        if (!expandZstd(records, recordsSize, uncompressed)) {
            chunk_.clear();
            return fail(Status::Damaged, chunkOffset_,
                        "a chunk does not expand to the " + std::to_string(uncompressed) +
                            " bytes it declares");
        }
    } else {
        return fail(Status::Unsupported, chunkOffset_,
                    "a chunk compressed with \"" + compression.substr(0, 32) +
                        "\" (Quillon reads zstd and uncompressed chunks)");
    }
    // Taken over the expanded bytes, so it checks the expansion as well; 0 means that none was
    // stored.
    if (crc != 0 && crcOf(crcOf(0, nullptr, 0), chunk_.data(), chunk_.size()) != crc) {
        return fail(Status::Damaged, chunkOffset_, "a chunk fails its CRC");
    }
    inChunk_ = true;
    return true;
}

// Expands into chunk_ as the output comes, so that memory follows what the data really holds,
// never more than the chunk declares: a small chunk that declares much, or whose frames expand
// beyond what it declares, costs no more than its true size up to the declaration.
bool McapReader::expandZstd(const uint8_t *data, size_t size, uint64_t declared) {
    auto *dctx = static_cast<ZSTD_DCtx *>(zstd_);
    if (!dctx) {
        zstd_ = dctx = ZSTD_createDCtx();
        // The window a frame may ask for; our chunks are about a megabyte.
        ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, 27);
    }
    // Drops a frame that an earlier, damaged chunk left unfinished, but keeps the window limit of
    // 2^27 bytes, 128 MiB.
    ZSTD_DCtx_reset(dctx, ZSTD_reset_session_only);
    chunk_.resize(static_cast<size_t>(std::min<uint64_t>(declared, 1024 * 1024)));
    ZSTD_inBuffer in{data, size, 0};
    ZSTD_outBuffer out{chunk_.data(), chunk_.size(), 0};
    size_t pending = 1;
    // Using up the input is not enough: a non-zero result means that output is held back or the
    // frame is unfinished. Zero with input left means that more data follows the frame.
    while (in.pos < in.size || pending != 0) {
        // The buffer doubles up to the declaration: for 5 MiB it goes 1, 2, 4, 5. resize() may
        // move it, so dst is set anew while out.pos keeps its place.
        if (out.pos == out.size && out.size < declared) {
            chunk_.resize(static_cast<size_t>(std::min<uint64_t>(declared, 2 * chunk_.size())));
            out.dst = chunk_.data();
            out.size = chunk_.size();
        }
        // Once the declared size is reached, one byte more would be too many.
        uint8_t extra = 0;
        ZSTD_outBuffer probe{&extra, 1, 0};
        ZSTD_outBuffer &target = out.pos == out.size ? probe : out;
        // Neither position goes back, so an unchanged sum is a call that did nothing; without this
        // check a frame cut short would loop for ever.
        const size_t before = in.pos + target.pos;
        pending = ZSTD_decompressStream(dctx, &target, &in);
        if (ZSTD_isError(pending) || probe.pos != 0 || in.pos + target.pos == before) {
            return false;  // damaged, more than it declares, or a frame cut short
        }
    }
    // Refuses too little as well as too much. chunk_ never grows beyond declared, so equality also
    // means that it has no unfilled tail.
    return out.pos == declared;
}

bool McapReader::parseSchema(const uint8_t *data, size_t size, uint64_t offset) {
    ByteReader r(data, size);
    Schema s;
    s.id = r.u16();
    s.name = r.text32();
    s.encoding = r.text32();
    s.data = r.text32();
    if (!r.ok()) {
        return inChunk_ ? failChunk("a schema record cannot be parsed")
                        : fail(Status::Damaged, offset, "a schema record cannot be parsed");
    }
    if (s.id == 0 || schemas_.count(s.id)) {
        return true;  // 0 is no schema; a repeated definition changes nothing
    }
    // Only definitions that are kept count, so a file that repeats its schemas in every chunk does
    // not use up the limit.
    definitionBytes_ += size;
    if (definitionBytes_ > kMaxDefinitionBytes) {
        return fail(Status::Damaged, offset, "more schemas and channels than a reader keeps");
    }
    schemas_[s.id] = std::move(s);
    return true;
}

// Draws on the same limit as parseSchema(), and the first definition of an id wins here too. The
// schema id is stored without a lookup.
bool McapReader::parseChannel(const uint8_t *data, size_t size, uint64_t offset) {
    ByteReader r(data, size);
    Channel c;
    c.id = r.u16();
    c.schemaId = r.u16();
    c.topic = r.text32();
    c.messageEncoding = r.text32();
    if (!readMap(r, c.metadata) || !r.ok()) {
        return inChunk_ ? failChunk("a channel record cannot be parsed")
                        : fail(Status::Damaged, offset, "a channel record cannot be parsed");
    }
    if (channels_.count(c.id)) {
        return true;
    }
    definitionBytes_ += size;
    if (definitionBytes_ > kMaxDefinitionBytes) {
        return fail(Status::Damaged, offset, "more schemas and channels than a reader keeps");
    }
    channels_[c.id] = std::move(c);
    return true;
}

// The pointer stays good while next() adds channels, since a std::map does not move its elements;
// open() clears the map and ends it.
const Channel *McapReader::channel(uint16_t id) const {
    const auto it = channels_.find(id);
    return it == channels_.end() ? nullptr : &it->second;
}

const Schema *McapReader::schema(uint16_t id) const {
    const auto it = schemas_.find(id);
    return it == schemas_.end() ? nullptr : &it->second;
}

}  // namespace mcap
