/*
 * Reads the scans left in a RecordingReader through to the end or an error and condenses them into
 * counts, sample sizes, rate and gaps. The reader should stand at its first scan, since
 * summarise() does not rewind it.
 */
#include "core/recording/RecordingSummary.h"

namespace recording {

std::string familyDescription(DeviceFamily family) {
    return family == Tavi ? "newer family (TAVI)" : "older family (ORVA-20)";
}

bool summarise(RecordingReader &reader, RecordingSummary &summary) {
    summary = RecordingSummary{};
    RecordedScan scan;
    int64_t first = 0;
    int64_t last = 0;
    uint64_t expected = 0;  // sequence numbers start at 0
    RecordingReader::Next next;
    while ((next = reader.next(scan)) == RecordingReader::Next::Scan) {
        if (summary.scans == 0) {
            first = scan.arrivalUs;
            // Other tools number their messages as they like: count gaps from their first.
            expected = reader.header().scanner.known ? 0 : scan.sequence;
        }
        last = scan.arrivalUs;
        // Sequences 0, 1, 4 add 2 dropped scans. A number that repeats or goes back adds nothing,
        // and counting goes on from it.
        if (scan.sequence > expected) {
            summary.dropped += scan.sequence - expected;
        }
        expected = scan.sequence + 1;
        const auto samples = static_cast<uint32_t>(scan.scan.ranges.size());
        if (summary.scans == 0 || samples < summary.minSamples) {
            summary.minSamples = samples;
        }
        if (samples > summary.maxSamples) {
            summary.maxSamples = samples;
        }
        summary.withIntensities = summary.withIntensities || !scan.scan.intensities.empty();
        ++summary.scans;
    }
    summary.durationSeconds = static_cast<double>(last - first) / 1e6;
    // N scans span N - 1 intervals: 11 scans in 1 second give 10 per second. The check also avoids
    // dividing by zero.
    if (summary.scans > 1 && last > first) {
        summary.scansPerSecond = static_cast<double>(summary.scans - 1) / summary.durationSeconds;
    }
    summary.closedCleanly = reader.closedCleanly();
    summary.outages = reader.outages();
    // False after an error, but the summary still covers the scans read before it.
    return next == RecordingReader::Next::End;
}

}  // namespace recording
