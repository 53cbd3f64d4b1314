#include "core/recording/ScanRecorder.h"

#include "core/ros2/ScanToRos.h"

namespace recording {

bool ScanRecorder::open(const std::string &path, const RecordingOptions &options) {
    std::lock_guard<std::mutex> lock(mutex_);
    scanners_.clear();
    return writer_.open(path, options);
}

int ScanRecorder::addScanner(const ScannerIdentity &identity, const std::string &topic,
                             const std::string &frameId) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int index = writer_.addScanner(identity, topic);
    if (index >= 0) {
        scanners_.push_back({identity, topic, frameId, 0, 0});
    }
    return index;
}

bool ScanRecorder::record(int scanner, const LaserScan &scan, uint64_t sequence, int64_t receiptNs,
                          int64_t firstRayNs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (scanner < 0 || static_cast<size_t>(scanner) >= scanners_.size()) {
        return false;
    }
    Scanner &s = scanners_[static_cast<size_t>(scanner)];
    // The scan period from consecutive stamps; a gap longer than a second (scans dropped, a
    // stall) keeps the last one measured.
    const int64_t sinceLast = firstRayNs - s.lastStampNs;
    if (s.lastStampNs != 0 && sinceLast > 0 && sinceLast < 1000000000) {
        s.periodSeconds = static_cast<double>(sinceLast) / 1e9;
    }
    s.lastStampNs = firstRayNs;
    const ros2msg::LaserScanMessage message =
        ros2msg::toRosLaserScan(scan, s.identity.family, s.periodSeconds,
                                ros2msg::timeFromNanoseconds(firstRayNs), s.frameId);
    return writer_.writeScan(scanner, static_cast<uint32_t>(sequence), receiptNs, message);
}

bool ScanRecorder::recordOutage(int64_t startNs, int64_t endNs, const std::string &reason,
                                int scanner) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string topic = scanner >= 0 && static_cast<size_t>(scanner) < scanners_.size()
                                  ? scanners_[static_cast<size_t>(scanner)].topic
                                  : std::string();
    return writer_.writeOutage({topic, startNs, endNs, reason});
}

bool ScanRecorder::recordDiagnostics(int64_t nowNs,
                                     const ros2msg::DiagnosticArrayMessage &message) {
    std::lock_guard<std::mutex> lock(mutex_);
    return writer_.writeDiagnostics(nowNs, message);
}

int ScanRecorder::addChannel(const std::string &topic, const char *typeName,
                             const char *definition) {
    std::lock_guard<std::mutex> lock(mutex_);
    return writer_.addChannel(topic, typeName, definition);
}

bool ScanRecorder::recordMessage(int channel, int64_t logNs, int64_t publishNs,
                                 const std::vector<uint8_t> &bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    return writer_.writeMessage(channel, logNs, publishNs, bytes);
}

bool ScanRecorder::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writer_.close();
}

uint64_t ScanRecorder::scansWritten() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writer_.scansWritten();
}

uint64_t ScanRecorder::scansInFile() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writer_.scansInFile();
}

bool ScanRecorder::failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writer_.failed();
}

uint64_t ScanRecorder::bytesWritten() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writer_.bytesWritten();
}

uint64_t ScanRecorder::messagesDurable() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writer_.messagesDurable();
}

std::string ScanRecorder::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writer_.error();
}

}  // namespace recording
