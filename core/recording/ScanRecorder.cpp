#include "core/recording/ScanRecorder.h"

namespace recording {

bool ScanRecorder::open(const std::string &path, RecordingHeader header) {
    start_ = Clock::now();
    header.startedUnixUs = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    return writer_.open(path, header);
}

int64_t ScanRecorder::sinceStart(Clock::time_point at) const {
    return std::chrono::duration_cast<std::chrono::microseconds>(at - start_).count();
}

bool ScanRecorder::record(const LaserScan &scan, uint64_t sequence, Clock::time_point arrival,
                          const uint64_t *scannerTimestampUs) {
    return writer_.write(sequence, sinceStart(arrival), scannerTimestampUs, scan);
}

bool ScanRecorder::close() {
    return writer_.close(sinceStart(Clock::now()));
}

}  // namespace recording
