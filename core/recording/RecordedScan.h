#pragma once

#include <cstdint>
#include <string>

#include "core/DeviceFamily.h"
#include "core/LaserScan.h"

namespace recording {

// What a recording says about itself, written once at its start.
struct RecordingHeader {
    uint16_t versionMajor = 0;  // of the file, filled by the reader
    uint16_t versionMinor = 0;
    DeviceFamily family = Tavi;
    std::string deviceName;     // e.g. "TAVI-S1 [LAN 192.168.10.20:2104]"
    std::string deviceAddress;  // e.g. "tavi://192.168.10.20:2104"
    int64_t startedUnixUs = 0;  // wall clock when recording began, microseconds since 1970
    std::string writer;         // program and version that wrote the file
};

// One scan as it arrived. `sequence` counts every scan the stream tried to assemble, so gaps
// in it are scans that were dropped (incomplete or invalid) while recording.
struct RecordedScan {
    uint64_t sequence = 0;
    int64_t arrivalUs = 0;  // steady clock, microseconds since the recording began
    bool hasScannerTimestamp = false;
    uint64_t scannerTimestampUs = 0;  // the scanner's own clock, where the family has one
    LaserScan scan{};
};

}  // namespace recording
