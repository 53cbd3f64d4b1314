/*
 * Turns the records of an MCAP container into RecordedScan values through one pull loop. advance()
 * takes records from container_, gathers metadata and topic names as they pass, and stops with the
 * next wanted scan decoded in message_; convert() then reshapes that for the caller. open() must
 * look as far as the first scan to fill the header, so it holds that scan back and the first
 * next() hands it out. A failure stays in status_, and next() answers Error until open() or
 * rewind() clears it.
 */
#include "core/recording/RecordingReader.h"

#include <algorithm>
#include <cmath>

#include "core/recording/RecordingWriter.h"
#include "core/ros2/MessageDefinitions.h"

namespace recording {

namespace {

// Gives 0 for text that is empty, does not begin with a number or does not fit 64 bits, since
// std::stoll throws for these. An outage record without a time therefore reads as 0 and does not
// stop the reading.
int64_t toInt(const std::string &text) {
    try {
        return std::stoll(text);
    } catch (...) {
        return 0;
    }
}

// `later - earlier` of two log times in microseconds, negative when `later` is earlier; exact
// for any two 64-bit times (their difference in nanoseconds may not fit a signed 64-bit value).
int64_t microsecondsBetween(uint64_t earlier, uint64_t later) {
    // The smaller value is taken from the larger, so the unsigned subtraction cannot wrap.
    // Division drops the part below a microsecond in both directions: 1999 ns apart gives 1 or -1.
    return later >= earlier ? static_cast<int64_t>((later - earlier) / 1000)
                            : -static_cast<int64_t>((earlier - later) / 1000);
}

std::string valueOf(const mcap::KeyValues &map, const char *key) {
    const auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

}  // namespace

// Returns false so that a bool method can record the failure and leave in one statement.
bool RecordingReader::fail(Status status, const std::string &what) {
    status_ = status;
    error_ = what;
    return false;
}

bool RecordingReader::open(const std::string &path, const std::string &topic) {
    path_ = path;
    wantedTopic_ = topic;
    topic_ = topic;
    header_ = RecordingHeader{};
    outages_.clear();
    scanners_.clear();
    status_ = Status::Ok;
    error_.clear();
    haveAhead_ = false;
    scansRead_ = 0;
    if (!container_.open(path)) {
        return fail(container_.status(), container_.error());
    }
    header_.writer = container_.library();
    const Step first = advance();
    if (first == Step::Error) {
        return false;
    }
    // Only metadata that came before the first scan is known here. With a topic settled, the last
    // record naming it wins; with none (no scan was found and none was asked for), the first
    // record is taken, because `known` is true from then on.
    for (const ScannerIdentity &s : scanners_) {
        if (s.topic == topic_ || (topic_.empty() && !header_.scanner.known)) {
            header_.scanner = s;
        }
    }
    // The whole file has been read without a wanted scan. A requested topic that is missing is an
    // error that lists the topics found; without a request, a scanner record or a LaserScan topic
    // is enough to accept the file as an empty recording.
    if (first == Step::End) {
        if (!wantedTopic_.empty()) {
            std::string known;
            for (const auto &t : header_.laserScanTopics) {
                known += (known.empty() ? "" : ", ") + t;
            }
            return fail(Status::Damaged,
                        path + " has no LaserScan messages on " + wantedTopic_ +
                            (known.empty() ? std::string() : " (it has " + known + ")"));
        }
        if (header_.laserScanTopics.empty() && !header_.scanner.known) {
            return fail(Status::Foreign,
                        path + " holds no sensor_msgs/msg/LaserScan messages in CDR");
        }
        return true;  // a recording without scans (stopped at once)
    }
    // The scan in message_ has been consumed from the container, so without this flag next() would
    // skip it. Its log time is the zero point for arrivalUs.
    haveAhead_ = true;
    firstLogNs_ = logNs_;
    header_.startedUnixUs = static_cast<int64_t>(logNs_ / 1000);
    return true;
}

// Leaves header_ and topic_ as they are, so a topic picked by the first pass is the one replayed.
// Outages and scanners are cleared because the second pass meets their records again and would
// list them twice.
bool RecordingReader::rewind() {
    if (!container_.rewind()) {
        return fail(container_.status(), container_.error());
    }
    status_ = Status::Ok;
    error_.clear();
    outages_.clear();
    scanners_.clear();
    scansRead_ = 0;
    haveAhead_ = false;
    return true;
}

bool RecordingReader::isLaserScan(uint16_t channelId) {
    const mcap::Channel *channel = container_.channel(channelId);
    if (!channel) {
        return false;
    }
    // Once a topic is settled, by the caller or by the first match below, only the topic name and
    // encoding are compared. The schema matters only while the topic is still open.
    if (!topic_.empty()) {
        return channel->topic == topic_ && channel->messageEncoding == "cdr";
    }
    const mcap::Schema *schema = container_.schema(channel->schemaId);
    if (schema && schema->name == ros2msg::kLaserScanName && channel->messageEncoding == "cdr") {
        topic_ = channel->topic;  // the first LaserScan topic met
        return true;
    }
    return false;
}

void RecordingReader::onMetadata() {
    const mcap::KeyValues &m = container_.metadata();
    if (container_.metadataName() == kScannerMetadata) {
        if (scanners_.size() < 1000) {  // bounded, whatever the file holds
            ScannerIdentity s;
            s.known = true;
            // Any other value, a missing key included, counts as Tavi.
            s.family = valueOf(m, "family") == "orva20" ? Legacy : Tavi;
            s.model = valueOf(m, "model");
            s.serial = valueOf(m, "serial");
            s.firmware = valueOf(m, "firmware");
            s.address = valueOf(m, "address");
            s.topic = valueOf(m, "topic");
            scanners_.push_back(std::move(s));
        }
    } else if (container_.metadataName() == kOutageMetadata) {
        if (outages_.size() < 100000) {  // bounded, whatever the file holds
            outages_.push_back({valueOf(m, "topic"), toInt(valueOf(m, "start_ns")),
                                toInt(valueOf(m, "end_ns")), valueOf(m, "reason")});
        }
    }
}

RecordingReader::Step RecordingReader::advance() {
    for (;;) {
        const mcap::McapReader::Next next = container_.next();
        if (next == mcap::McapReader::Next::End) {
            return Step::End;
        }
        if (next == mcap::McapReader::Next::Error) {
            fail(container_.status(), container_.error());
            return Step::Error;
        }
        if (next == mcap::McapReader::Next::Metadata) {
            onMetadata();
            continue;
        }
        const mcap::Message &m = container_.message();
        const mcap::Channel *channel = container_.channel(m.channelId);
        if (channel) {
            const mcap::Schema *schema = container_.schema(channel->schemaId);
            // Listed before the topic filter, so that header_ also names LaserScan topics that are
            // not being read; open() quotes them when the requested one is absent. The size limit
            // bounds both the list and the linear search through it.
            if (schema && schema->name == ros2msg::kLaserScanName &&
                std::find(header_.laserScanTopics.begin(), header_.laserScanTopics.end(),
                          channel->topic) == header_.laserScanTopics.end() &&
                header_.laserScanTopics.size() < 1000) {
                header_.laserScanTopics.push_back(channel->topic);
            }
        }
        if (!isLaserScan(m.channelId)) {
            continue;
        }
        if (!cdr_.read(m.data, m.size, message_)) {
            fail(Status::Damaged, path_ + ": a message on " + topic_ + " is not a LaserScan (" +
                                      cdr_.why() + ") at offset " +
                                      std::to_string(container_.lastOffset()));
            return Step::Error;
        }
        // Kept apart from message_ because convert() may run later, after open() has returned,
        // when only these copies are consulted.
        logNs_ = m.logTimeNs;
        sequence_ = m.sequence;
        return Step::Scan;
    }
}

bool RecordingReader::convert(RecordedScan &out) {
    const ros2msg::LaserScanMessage &m = message_;
    out.sequence = sequence_;
    // Relative to the first scan, and negative for a scan whose log time lies before it.
    out.arrivalUs = microsecondsBetween(firstLogNs_, logNs_);
    out.stampNs = static_cast<int64_t>(m.stamp.sec) * 1000000000 + m.stamp.nanosec;
    out.scanTime = m.scanTime;
    LaserScan &s = out.scan;
    const size_t n = m.ranges.size();
    // ROS places angle_max on the last ray; the scan record one step beyond it.
    s.angle_min = m.angleMin;
    // One increment past the last ray: 4 rays from 0 in steps of 0.5 end at 1.5, and angle_max
    // becomes 2.0. Working in double keeps rounding out until the final cast.
    s.angle_max = n == 0 ? m.angleMax
                         : static_cast<float>(static_cast<double>(m.angleMin) +
                                              static_cast<double>(m.angleIncrement) * n);
    s.range_min = m.rangeMin;
    s.range_max = m.rangeMax;
    s.ranges.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const float r = m.ranges[i];
        // +Inf (no return), -Inf (too close) and NaN (invalid) all have no point.
        s.ranges[i] = std::isfinite(r) && r > 0.0f ? r : 0.0f;
    }
    // The record keeps 0..255; other scanners' intensities beyond that are clamped.
    s.intensities.resize(m.intensities.size() == n ? n : 0);
    // Intensities whose count differs from the ranges cannot be matched to rays, so the vector is
    // left empty and this loop does nothing. Otherwise 12.5 becomes 13, 300 becomes 255 and -4
    // becomes 0; an infinity or NaN gives 0, as the finite test comes before the clamp.
    for (size_t i = 0; i < s.intensities.size(); ++i) {
        const float v = m.intensities[i];
        s.intensities[i] = static_cast<uint8_t>(
            std::isfinite(v) ? std::lround(std::min(255.0f, std::max(0.0f, v))) : 0);
    }
    return true;
}

RecordingReader::Next RecordingReader::next(RecordedScan &scan) {
    if (status_ != Status::Ok) {
        return Next::Error;
    }
    if (haveAhead_) {
        haveAhead_ = false;
    } else {
        const Step step = advance();
        if (step != Step::Scan) {
            return step == Step::End ? Next::End : Next::Error;
        }
        // After rewind() no scan is held ahead, so the zero point for arrival times is set again
        // from the first scan of the new pass.
        if (scansRead_ == 0) {
            firstLogNs_ = logNs_;
        }
    }
    convert(scan);
    ++scansRead_;
    return Next::Scan;
}

}  // namespace recording
