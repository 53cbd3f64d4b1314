#pragma once

#include <cstddef>
#include <cstdint>

// The MCAP container (https://mcap.dev): magic, then records of
//   u8 opcode | u64 length | content
// all little-endian; strings and byte arrays carry a u32 length, maps a u32 byte length.
// docs/recording.md says what Quillon puts into it.
namespace mcap {

// 0x30 is the major version ('0').
constexpr uint8_t kMagic[8] = {0x89, 'M', 'C', 'A', 'P', 0x30, '\r', '\n'};
constexpr size_t kMagicSize = sizeof kMagic;
constexpr size_t kRecordPrefix = 9;  // opcode and length

enum Opcode : uint8_t {
    kHeader = 0x01,
    kFooter = 0x02,
    kSchema = 0x03,
    kChannel = 0x04,
    kMessage = 0x05,
    kChunk = 0x06,
    kMessageIndex = 0x07,
    kChunkIndex = 0x08,
    kAttachment = 0x09,
    kAttachmentIndex = 0x0A,
    kStatistics = 0x0B,
    kMetadata = 0x0C,
    kMetadataIndex = 0x0D,
    kSummaryOffset = 0x0E,
    kDataEnd = 0x0F,
};

constexpr size_t kFooterContent = 20;  // summary start, summary offset start, summary CRC

// Bounds a reader keeps whatever a file declares: one record, and what one chunk may expand to.
// A scan of 25,200 samples with intensities is about 200 kB; our chunks hold about a second.
constexpr uint64_t kMaxRecordLength = 64ull * 1024 * 1024;
constexpr uint64_t kMaxChunkUncompressed = 128ull * 1024 * 1024;

}  // namespace mcap
