#include "cli/StreamRecording.h"

#include "cli/CliError.h"
#include "cli/Scanner.h"

StreamRecording::StreamRecording(const std::string &path, Scanner &scanner) : path_(path) {
    recording::RecordingHeader header;
    header.family = scanner.family();
    const std::string model = scanner.model();
    const std::string serial = scanner.serial();
    header.deviceName = model + (serial.empty() ? "" : " " + serial);
    header.deviceAddress = scanner.label();
    header.writer = "quillon-cli " QUILLON_VERSION;
    if (!recorder_.open(path, header)) {
        throw CliError(kExitFailed, "stream: " + recorder_.error());
    }
}

void StreamRecording::onScan(const LaserScan *scan, const uint64_t *timestampUs) {
    const uint64_t sequence = sequence_++;
    if (!scan || !failure_.empty()) {
        return;
    }
    if (!recorder_.record(*scan, sequence, recording::ScanRecorder::Clock::now(), timestampUs)) {
        failure_ = recorder_.error() + "; the recording stops here, with every scan before it";
    }
}

std::string StreamRecording::finish() {
    const bool closed = recorder_.close();
    std::string line = "recorded " + std::to_string(recorder_.scansWritten()) + " scans (" +
                       std::to_string(recorder_.bytesWritten()) + " bytes) to " + path_;
    if (!closed && failure().empty()) {
        line += "; closing failed: " + recorder_.error();
    }
    return line;
}
