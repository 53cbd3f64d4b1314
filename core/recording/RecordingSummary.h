#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/recording/RecordingReader.h"

namespace recording {

// What `quillon-cli summary` prints about a recording.
struct RecordingSummary {
    uint64_t scans = 0;
    uint64_t dropped = 0;        // gaps in the scans' sequence numbers
    double durationSeconds = 0;  // first to last scan's arrival
    double scansPerSecond = 0;   // over that duration
    uint32_t minSamples = 0;
    uint32_t maxSamples = 0;
    bool withIntensities = false;  // any scan carries intensities
    bool closedCleanly = false;
    std::vector<Outage> outages;
};

// Reads the rest of the file from `reader` (just opened). False when it stopped at an error
// (reader.error()); the summary then covers the scans before it.
bool summarise(RecordingReader &reader, RecordingSummary &summary);

// "newer family (TAVI)" / "older family (ORVA-20)".
std::string familyDescription(DeviceFamily family);

}  // namespace recording
