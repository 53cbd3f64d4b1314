#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/DeviceFamily.h"
#include "core/LaserScan.h"

namespace recording {

// Who a recording's scans come from. Quillon writes it into the file as a metadata record
// ("quillon.scanner"); a recording made by another tool has none.
struct ScannerIdentity {
    bool known = false;  // false: a recording of another tool (family unknown)
    DeviceFamily family = Tavi;
    std::string model, serial, firmware;
    std::string address;  // e.g. "tavi://192.168.10.20:2104"
    std::string topic;    // the channel its scans are on, e.g. "/scan"
};

// A scanner's outage while recording (the link lost and found again), kept in the file as a
// metadata record ("quillon.outage").
struct Outage {
    std::string topic;
    int64_t startNs = 0;  // wall clock, nanoseconds since 1970
    int64_t endNs = 0;
    std::string reason;
};

// What a reader learns about a recording before its first scan.
struct RecordingHeader {
    ScannerIdentity scanner;
    std::string writer;                        // program and version that wrote the file
    int64_t startedUnixUs = 0;                 // log time of the first scan
    std::vector<std::string> laserScanTopics;  // known so far (every one on a closed file)
};

// One scan as it arrived. `sequence` counts every scan the stream tried to assemble, so gaps
// in it are scans that were dropped (incomplete or invalid) while recording; a recording of
// another tool may number its messages otherwise, or not at all.
struct RecordedScan {
    uint64_t sequence = 0;
    int64_t arrivalUs = 0;  // log time, microseconds since the recording's first scan
    int64_t stampNs = 0;    // the first ray's time, nanoseconds since 1970
    float scanTime = 0;     // seconds per revolution, 0 when unknown
    LaserScan scan{};
};

}  // namespace recording
