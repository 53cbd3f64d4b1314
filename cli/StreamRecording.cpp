#include "cli/StreamRecording.h"

#include "cli/CliError.h"
#include "cli/Scanner.h"
#include "sdk/tavi/device/Device.h"

StreamRecording::StreamRecording(const std::string &path, Scanner &scanner) : path_(path) {
    recording::RecordingHeader header;
    header.family = scanner.family();
    std::string model;
    std::string serial;
    if (scanner.family() == Tavi) {
        scanner.tavi()->queryModel(model);
        scanner.tavi()->querySerial(serial);
    } else {
        model = scanner.usb() ? "ORVA-20B" : "ORVA-20C";
        serial = scanner.legacySerial();
    }
    header.deviceName = model + (serial.empty() ? "" : " " + serial);
    header.deviceAddress = scanner.label();
    header.writer = "quillon-cli " QUILLON_VERSION;
    if (!recorder_.open(path, header)) {
        throw CliError(kExitFailed, "stream: " + recorder_.error());
    }
}

void StreamRecording::onScan(const LaserScan *scan, const uint64_t *timestampUs) {
    const uint64_t sequence = sequence_++;
    if (!scan || failed_.load()) {
        return;
    }
    if (!recorder_.record(*scan, sequence, recording::ScanRecorder::Clock::now(), timestampUs)) {
        std::lock_guard<std::mutex> lock(mutex_);
        failure_ = recorder_.error() + "; the recording stops here, with every scan before it";
        failed_ = true;
    }
}

std::string StreamRecording::failure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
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
