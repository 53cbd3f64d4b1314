/*
 * Feeds one scanner's scans, health and outages into a recorder. Either way of opening stores the
 * identity and the channel that later calls write under, so one of them has to come first. Scans
 * are passed on as they come, health at most once per interval, and trouble in the recorder is
 * read back through failure().
 */
#include "core/StreamRecording.h"

#include <chrono>
#include <cstdio>

#include "core/ros2/PrintableStatus.h"
#include "core/ros2/ScanToRos.h"

namespace {

constexpr int64_t kDiagnosticsIntervalNs = 1000000000;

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

bool StreamRecording::open(const std::string &path, const recording::ScannerIdentity &identity,
                           const recording::RecordingOptions &options) {
    identity_ = identity;
    identity_.known = true;
    // The scanner is added only once the file is open, and a negative channel counts as a failed
    // open.
    return recorder_.open(path, options) && (channel_ = recorder_.addScanner(identity_)) >= 0;
}

void StreamRecording::openInBackground(const std::string &path,
                                       const recording::ScannerIdentity &identity,
                                       const recording::RecordingOptions &options) {
    identity_ = identity;
    identity_.known = true;
    recorder_.openInBackground(path, options);
    channel_ = recorder_.addScanner(identity_);
}

void StreamRecording::onScan(const LaserScan *scan, int64_t stampNs) {
    // Taken before the checks, so a null scan uses up a number as well: a null between scans 6 and
    // 8 shows as a missing 7.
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

// Lets a caller skip preparing a snapshot that onHealth would drop; onHealth repeats the test, so
// calling it without asking first does no harm.
bool StreamRecording::diagnosticsDue() const {
    return !recorder_.failed() && wallClockNs() - lastDiagnosticsNs_ >= kDiagnosticsIntervalNs;
}

void StreamRecording::onHealth(const ScanHealth::Snapshot &s, const std::string &stamps) {
    const int64_t now = wallClockNs();
    if (recorder_.failed() || now - lastDiagnosticsNs_ < kDiagnosticsIntervalNs) {
        return;
    }
    lastDiagnosticsNs_ = now;
    ros2msg::DiagnosticStatus status;
    status.name = "quillon: " + identity_.address;
    status.hardwareId = identity_.serial;
    // Compared with the total at the last status built, not the last call, so losses during
    // skipped calls still count: 10 then and 12 now is losing, 12 again next time is not.
    const bool losing = s.blocksLost > lastBlocksLost_;
    lastBlocksLost_ = s.blocksLost;
    // The longer limit is tested first, or the warning branch would catch it: 6 s is an error, 2 s
    // a warning. Losses warn even while scans keep arriving.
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
        {"model", identity_.model},
        {"address", identity_.address},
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

bool StreamRecording::close() {
    return recorder_.close();
}
