#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>

#include "core/recording/RecordingReader.h"

namespace recording {

// Writes the scans numbered `from` to `to` (inclusive, counted from 0 in file order) of a
// just-opened recording as CSV, one row per sample:
//   scan,time,angle,range,x,y,intensity
// time in seconds since the recording began, angle in radian, range, x and y in metres.
// A sample without a point (range 0 = no return, or infinite) has x and y "nan"; a scan
// without intensities has intensity "nan". Reads and writes one scan at a time.
// False when the recording cannot be read to the end (reader.error(), rows before it are
// written) or the output fails (errno).
struct CsvRange {
    uint64_t from = 0;
    uint64_t to = std::numeric_limits<uint64_t>::max();
};
bool exportCsv(RecordingReader &reader, std::FILE *out, CsvRange range, bool &outputFailed);

}  // namespace recording
