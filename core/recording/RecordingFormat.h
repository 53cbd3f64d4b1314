#pragma once

#include <cstddef>
#include <cstdint>

// The Quillon recording file (".qrec"), described for users in docs/recording.md.
//
// A file is the 8-byte signature followed by records, nothing else:
//   u32 type | u32 length | payload (length bytes) | u32 CRC-32 of type, length and payload
// all little-endian. Each record is written and flushed whole, so a recorder killed at any
// moment leaves every earlier record intact; a reader skips records whose type it does not
// know (unless the type has kCriticalBit), and ignores payload bytes after the fields it knows.
namespace recording {

// Like PNG's: a non-ASCII first byte, and CR LF / SUB to catch text-mode transfers.
constexpr uint8_t kSignature[8] = {0x89, 'Q', 'R', 'E', 'C', '\r', '\n', 0x1A};

// Version of the format. A reader reads every file of its major version (newer minor
// versions only add record types or trailing fields) and refuses a newer major version.
constexpr uint16_t kVersionMajor = 1;
constexpr uint16_t kVersionMinor = 0;

enum RecordType : uint32_t {
    kHeaderRecord = 1,  // first record: version, family, device, start time
    kScanRecord = 2,    // one assembled scan
    kEndRecord = 3,     // written on a clean close: scan count, end time
};

// A record type with this bit set must be understood: a reader that does not know it stops
// with an error instead of skipping it.
constexpr uint32_t kCriticalBit = 0x80000000u;

constexpr size_t kRecordFraming = 12;                  // type, length, CRC
constexpr uint32_t kMaxPayload = 64u * 1024u * 1024u;  // sanity bound for a damaged length

}  // namespace recording
