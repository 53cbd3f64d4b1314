#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/recording/McapReader.h"
#include "core/recording/RecordedScan.h"
#include "core/ros2/CdrLaserScanReader.h"

namespace recording {

// Reads the LaserScan messages of an MCAP recording one at a time, front to back, with bounded
// memory whatever the file's length: Quillon's own recordings and those of any tool that
// records sensor_msgs/msg/LaserScan in CDR (ROS 2's recorder among them). With several
// LaserScan topics it reads the one asked for, else the first it meets. A file that is not a
// recording, is damaged or ends inside a record gives one clear error after every scan before
// the damage.
class RecordingReader {
public:
    using Status = mcap::McapReader::Status;
    enum class Next { Scan, End, Error };

    // Opens the file and reads up to its first scan (of `topic`, when given).
    bool open(const std::string &path, const std::string &topic = {});
    // What is known before the first scan: the scanner, the writer, the start time.
    const RecordingHeader &header() const { return header_; }

    // The next scan; End at the end of the file; Error (see status() and error()) when the
    // rest of the file cannot be read. `scan` keeps its vectors' capacity between calls.
    Next next(RecordedScan &scan);
    // Back to the first scan (for a replay that loops).
    bool rewind();

    Status status() const { return status_; }
    // One line, with the file's name, saying what is wrong and where.
    const std::string &error() const { return error_; }
    // True once the end of the data was read: the recorder closed the file itself.
    bool closedCleanly() const { return container_.closedCleanly(); }
    uint64_t scansRead() const { return scansRead_; }
    const std::string &topic() const { return topic_; }
    // Outages read so far (all of them once next() returned End).
    const std::vector<Outage> &outages() const { return outages_; }
    // LaserScan topics seen so far (all of them once next() returned End).
    const std::vector<std::string> &laserScanTopics() const { return header_.laserScanTopics; }

private:
    enum class Step { Scan, End, Error };
    Step advance();  // to the next scan of our topic, into message_
    bool isLaserScan(uint16_t channelId);
    void onMetadata();
    bool convert(RecordedScan &scan);
    bool fail(Status status, const std::string &what);

    mcap::McapReader container_;
    ros2msg::CdrLaserScanReader cdr_;
    ros2msg::LaserScanMessage message_;
    RecordingHeader header_;
    std::string path_;
    std::string wantedTopic_;
    std::string topic_;
    std::vector<Outage> outages_;
    std::vector<ScannerIdentity> scanners_;  // from the metadata read so far
    Status status_ = Status::Ok;
    std::string error_;
    bool haveAhead_ = false;  // message_ holds the first scan, read by open()
    uint64_t firstLogNs_ = 0;
    uint64_t logNs_ = 0;
    uint32_t sequence_ = 0;
    uint64_t scansRead_ = 0;
};

}  // namespace recording
