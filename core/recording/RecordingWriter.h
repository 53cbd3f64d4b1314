#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/recording/McapWriter.h"
#include "core/recording/RecordedScan.h"
#include "core/ros2/Ros2Messages.h"

namespace recording {

struct RecordingOptions {
    bool compress = true;  // zstd chunks
    std::string writer;    // program and version
    // A live stream's recorder (ScanRecorder): when the disk falls behind, messages are left
    // out (and counted) rather than holding up the stream.
    bool dropWhenBehind = false;
};

// Writes a recording in MCAP with the "ros2" profile: per scanner a channel of
// sensor_msgs/msg/LaserScan ("ros2msg" schema with the full definition text, "cdr" messages,
// the very bytes `publish` puts on DDS) and a "quillon.scanner" metadata record naming it;
// /diagnostics (diagnostic_msgs/msg/DiagnosticArray); outages as "quillon.outage" metadata.
// Log time is when Quillon received the scan, publish time its header stamp (the first ray).
// Data reach the operating system about once a second (see McapWriter); close() adds the
// summary and footer. One thread at a time.
class RecordingWriter {
public:
    bool open(const std::string &path, const RecordingOptions &options);
    // On a file already opened for writing (see McapWriter::open).
    bool open(std::FILE *file, const std::string &path, const RecordingOptions &options);
    // The scanner's channel index (0, 1, ...), or -1 when the file cannot be written.
    int addScanner(const ScannerIdentity &identity, const std::string &topic);
    bool writeScan(int scanner, uint32_t sequence, int64_t receiptNs,
                   const ros2msg::LaserScanMessage &message);
    // The same, already encoded (ros2msg::encodeLaserScan) with its header stamp `stampNs`.
    bool writeScan(int scanner, uint32_t sequence, int64_t receiptNs, int64_t stampNs,
                   const std::vector<uint8_t> &bytes);
    bool writeDiagnostics(int64_t nowNs, const ros2msg::DiagnosticArrayMessage &message);
    bool writeOutage(const Outage &outage);
    // A channel of other messages in CDR (a merged scan, a point cloud, /tf_static, a scanner's
    // unfiltered scans): its index for writeMessage(), or -1. One schema per type name.
    int addChannel(const std::string &topic, const char *typeName, const char *definition);
    bool writeMessage(int channel, int64_t logNs, int64_t publishNs,
                      const std::vector<uint8_t> &bytes);
    // Hands the scans collected so far to the operating system.
    bool flush() { return file_.flush(); }
    bool close() { return file_.close(); }

    bool isOpen() const { return file_.isOpen(); }
    uint64_t scansWritten() const { return scans_; }
    // Scans the file holds: those in chunks handed to the operating system (all of them once
    // closed; after a failed write, those before it).
    uint64_t scansInFile() const;
    bool failed() const { return file_.failed(); }
    uint64_t bytesWritten() const { return file_.bytesWritten(); }
    // Every message (scans and diagnostics) that a kill now would keep.
    uint64_t messagesDurable() const { return file_.messagesDurable(); }
    const std::string &error() const { return file_.error(); }

private:
    mcap::McapWriter file_;
    uint16_t laserScanSchema_ = 0;
    uint16_t diagnosticsChannel_ = 0;
    uint32_t diagnosticsSequence_ = 0;
    std::vector<uint16_t> channels_;  // per scanner
    struct Other {
        uint16_t channel;
        uint32_t sequence;
    };
    std::vector<Other> others_;
    std::vector<std::pair<std::string, uint16_t>> schemas_;  // type name, schema, of the others
    uint64_t scans_ = 0;
};

// The metadata record names and the ROS type names Quillon writes and looks for.
extern const char *const kScannerMetadata;  // "quillon.scanner"
extern const char *const kOutageMetadata;   // "quillon.outage"

}  // namespace recording
