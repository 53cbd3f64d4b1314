/*
 * Writes a stream's scans, health and outages to one recording file for a single scanner. The
 * constructor opens the file and registers the scanner, and the channel it gets back goes with the
 * scans and outages that follow. onScan() and onHealth() do not return write failures: both stop
 * writing once the recorder has failed, and failure() gives the reason. finish() closes the file
 * and describes the result.
 */
#include "cli/StreamRecording.h"

#include <chrono>
#include <cstdio>

#include "cli/CliError.h"
#include "cli/ConnectedDevice.h"
#include "cli/PrintableStatus.h"
#include "core/ros2/ScanToRos.h"
#include "sdk/tavi/device/Device.h"

namespace {

int64_t wallClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string number(double value, const char *format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

StreamRecording::StreamRecording(const std::string &path, ConnectedDevice &scanner, bool compress)
    : path_(path), label_(scanner.label()), serial_(scanner.serial()), model_(scanner.model()) {
    recording::RecordingOptions options;
    options.compress = compress;
    options.writer = "quillon-cli " QUILLON_VERSION;
    recording::ScannerIdentity identity;
    identity.known = true;
    identity.family = scanner.family();
    identity.model = model_;
    identity.serial = serial_;
    identity.address = label_;
    if (scanner.tavi()) {
        scanner.tavi()->queryFirmwareVersion(identity.firmware);  // the older family has none
    }
    // The scanner is added only once the file is open, so a failed open skips addScanner(). A
    // negative channel is a failure too, and either one throws, leaving no object behind.
    if (!recorder_.open(path, options) || (channel_ = recorder_.addScanner(identity)) < 0) {
        throw CliError(kExitFailed, "stream: " + recorder_.error());
    }
}

void StreamRecording::onScan(const LaserScan *scan, int64_t stampNs) {
    // Counted before the checks, so a scan that could not be assembled still uses up a number:
    // scans 0 and 1, a null, then a scan numbered 3.
    const uint64_t sequence = sequence_++;
    if (!scan || recorder_.failed()) {
        return;
    }
    recorder_.record(channel_, *scan, sequence, wallClockNs(), stampNs);  // see failed()
}

std::string StreamRecording::failure() const {
    return recorder_.failed() ? recorder_.error() + "; the file keeps the " +
                                    std::to_string(recorder_.scansInFile()) + " scans before it"
                              : std::string();
}

void StreamRecording::onHealth(const ScanHealth::Snapshot &s, const std::string &stamps) {
    const int64_t now = wallClockNs();
    if (recorder_.failed() || now - lastDiagnosticsNs_ < 1000000000) {
        return;
    }
    lastDiagnosticsNs_ = now;
    ros2msg::DiagnosticStatus status;
    status.name = "quillon: " + label_;
    status.hardwareId = serial_;
    // Compared with the last diagnostics written, not the last call: going from 10 to 12 counts as
    // losing, and staying at 12 a second later does not.
    const bool losing = s.blocksLost > lastBlocksLost_;
    lastBlocksLost_ = s.blocksLost;
    // The longest silence is tested first. At 1.4 s with new losses the message is "losing
    // blocks", as losses take precedence over the stall within the warning level.
    if (s.sinceLastScan >= 5.0) {
        status.level = ros2msg::DiagnosticStatus::kError;
        status.message = "no scan for " + number(s.sinceLastScan, "%.0f") + " s";
    } else if (s.sinceLastScan >= 1.0 || losing) {
        status.level = ros2msg::DiagnosticStatus::kWarn;
        status.message = losing ? "losing blocks" : "scans stalled";
    } else {
        status.message = "streaming";
    }
    status.values = {
        {"model", model_},
        {"address", label_},
        {"scan rate", number(s.scansPerSecond, "%.2f")},
        {"blocks lost", std::to_string(s.blocksLost)},
        {"invalid share", number(100.0 - s.totalValidPercent, "%.1f")},
        {"seconds since the last scan", number(s.sinceLastScan, "%.1f")},
        {"stamps", stamps},
    };
    ros2msg::DiagnosticArrayMessage message;
    message.stamp = ros2msg::timeFromNanoseconds(now);
    message.status.push_back(printableStatus(std::move(status)));
    recorder_.recordDiagnostics(now, message);  // a failure shows in failed()
}

void StreamRecording::recordOutage(int64_t startNs, int64_t endNs, const std::string &reason) {
    recorder_.recordOutage(startNs, endNs, reason, channel_);
}

std::string StreamRecording::finish() {
    // Read before close(), so that only a failure of closing itself is added to the line.
    const bool failedBefore = recorder_.failed();
    const bool closed = recorder_.close();
    std::string line = "recorded " + std::to_string(recorder_.scansInFile()) + " scans (" +
                       std::to_string(recorder_.bytesWritten()) + " bytes) to " + path_;
    if (!closed && !failedBefore) {
        line += "; closing failed: " + recorder_.error();
    }
    return line;
}
