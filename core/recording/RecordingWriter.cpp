/*
 * Maps scanners, scans, diagnostics and outages onto the schemas, channels and metadata of one
 * MCAP file. open() registers the LaserScan and diagnostics schemas; addScanner() and addChannel()
 * then hand out indexes that the write calls take back. Those indexes are positions in channels_
 * and others_, two separate numberings that both start at 0 and lapse at the next open(). An id of
 * 0 from the container writer is treated as failure throughout.
 */
#include "core/recording/RecordingWriter.h"

#include "core/ros2/CdrEncoder.h"
#include "core/ros2/MessageDefinitions.h"

namespace recording {

// RecordingReader compares metadata names with these same constants. Recordings on disk already
// carry the text, so changing it would make the reader pass over their scanner and outage records.
const char *const kScannerMetadata = "quillon.scanner";
const char *const kOutageMetadata = "quillon.outage";

namespace {

// Seconds are widened before the multiplication, since 5 s is already 5000000000 ns and exceeds 32
// bits.
uint64_t nanoseconds(const ros2msg::Time &t) {
    return static_cast<uint64_t>(t.sec) * 1000000000ull + t.nanosec;
}

}  // namespace

uint64_t RecordingWriter::scansInFile() const {
    uint64_t scans = 0;
    for (const uint16_t channel : channels_) {
        scans += file_.messagesDurable(channel);
    }
    return scans;
}

bool RecordingWriter::open(const std::string &path, const RecordingOptions &options) {
    // Must come before fopen, whose "wb" mode truncates: if the path is that of the file still
    // open, its remaining data has to be out first.
    file_.close();
    return open(std::fopen(path.c_str(), "wb"), path, options);
}

bool RecordingWriter::open(std::FILE *file, const std::string &path,
                           const RecordingOptions &options) {
    mcap::WriterOptions o;
    o.library = options.writer;
    o.compress = options.compress;
    // Indexes and schema ids belong to one file. Leftovers from an earlier one would point at
    // channels the new file does not have.
    channels_.clear();
    others_.clear();
    schemas_.clear();
    scans_ = 0;
    diagnosticsSequence_ = 0;
    if (!file_.open(file, path, o)) {
        return false;
    }
    laserScanSchema_ =
        file_.addSchema(ros2msg::kLaserScanName, "ros2msg", ros2msg::kLaserScanDefinition);
    const uint16_t diagnostics = file_.addSchema(ros2msg::kDiagnosticArrayName, "ros2msg",
                                                 ros2msg::kDiagnosticArrayDefinition);
    diagnosticsChannel_ = diagnostics ? file_.addChannel(diagnostics, "/diagnostics", "cdr") : 0;
    return laserScanSchema_ != 0 && diagnosticsChannel_ != 0;
}

int RecordingWriter::addScanner(const ScannerIdentity &identity, const std::string &topic) {
    const uint16_t channel = file_.addChannel(laserScanSchema_, topic, "cdr");
    const mcap::KeyValues metadata = {
        {"topic", topic},
        {"family", identity.family == Tavi ? "tavi" : "orva20"},
        {"model", identity.model},
        {"serial", identity.serial},
        {"firmware", identity.firmware},
        {"address", identity.address},
    };
    // The channel is added to channels_ only after its metadata is written, so an index exists
    // only for a scanner that the file describes.
    if (channel == 0 || !file_.writeMetadata(kScannerMetadata, metadata)) {
        return -1;
    }
    channels_.push_back(channel);
    return static_cast<int>(channels_.size() - 1);
}

bool RecordingWriter::writeScan(int scanner, uint32_t sequence, int64_t receiptNs,
                                const ros2msg::LaserScanMessage &message) {
    // The header stamp becomes the publish time and receiptNs the log time; both overloads end in
    // the same write.
    return writeScan(scanner, sequence, receiptNs, static_cast<int64_t>(nanoseconds(message.stamp)),
                     ros2msg::encodeLaserScan(message));
}

bool RecordingWriter::writeScan(int scanner, uint32_t sequence, int64_t receiptNs, int64_t stampNs,
                                const std::vector<uint8_t> &bytes) {
    if (scanner < 0 || static_cast<size_t>(scanner) >= channels_.size()) {
        return false;
    }
    if (!file_.writeMessage(channels_[static_cast<size_t>(scanner)], sequence,
                            static_cast<uint64_t>(receiptNs), static_cast<uint64_t>(stampNs),
                            bytes.data(), bytes.size())) {
        return false;
    }
    // Counts scans that the container writer accepted, which may be ahead of scansInFile(), the
    // sum of those already handed on.
    ++scans_;
    return true;
}

bool RecordingWriter::writeDiagnostics(int64_t nowNs,
                                       const ros2msg::DiagnosticArrayMessage &message) {
    const std::vector<uint8_t> bytes = ros2msg::encodeDiagnosticArray(message);
    // The sequence number advances even when the write fails, so a lost message can leave a gap.
    return file_.writeMessage(diagnosticsChannel_, diagnosticsSequence_++,
                              static_cast<uint64_t>(nowNs), nanoseconds(message.stamp),
                              bytes.data(), bytes.size());
}

int RecordingWriter::addChannel(const std::string &topic, const char *typeName,
                                const char *definition) {
    // LaserScan reuses the schema registered by open(), and other types reuse one found in
    // schemas_. Only a type new to this file leaves 0 here and gets a schema of its own, so two
    // point cloud topics share one.
    uint16_t schema = std::string(typeName) == ros2msg::kLaserScanName ? laserScanSchema_ : 0;
    for (const auto &known : schemas_) {
        schema = known.first == typeName ? known.second : schema;
    }
    if (schema == 0) {
        schema = file_.addSchema(typeName, "ros2msg", definition);
        if (schema == 0) {
            return -1;
        }
        schemas_.emplace_back(typeName, schema);
    }
    const uint16_t channel = file_.addChannel(schema, topic, "cdr");
    if (channel == 0) {
        return -1;
    }
    // Every such channel counts its own messages from 0.
    others_.push_back({channel, 0});
    return static_cast<int>(others_.size() - 1);
}

bool RecordingWriter::writeMessage(int channel, int64_t logNs, int64_t publishNs,
                                   const std::vector<uint8_t> &bytes) {
    if (channel < 0 || static_cast<size_t>(channel) >= others_.size()) {
        return false;
    }
    Other &other = others_[static_cast<size_t>(channel)];
    return file_.writeMessage(other.channel, other.sequence++, static_cast<uint64_t>(logNs),
                              static_cast<uint64_t>(publishNs), bytes.data(), bytes.size());
}

bool RecordingWriter::writeOutage(const Outage &outage) {
    // Metadata holds only text, so the times go in as decimal digits, which the reader's toInt()
    // parses back.
    return file_.writeMetadata(kOutageMetadata, {{"topic", outage.topic},
                                                 {"start_ns", std::to_string(outage.startNs)},
                                                 {"end_ns", std::to_string(outage.endNs)},
                                                 {"reason", outage.reason}});
}

}  // namespace recording
