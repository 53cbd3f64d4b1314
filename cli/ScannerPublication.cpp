/*
 * Carries one scanner's scans from its ScannerStream to DDS, the recording, the robot's merge and
 * the live view. The stream's callbacks drive it: the first scans settle the topic, ask for
 * admission and open the outputs, and later ones are filtered, encoded and handed round. Stream
 * events become log lines and, with a recorder, outages with a start, an end and a reason. mutex_
 * guards the topic, counters, refusal and outage state that the getters and diagnosticStatus()
 * share with the callbacks.
 */
#include "cli/ScannerPublication.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "cli/RobotPublication.h"
#include "core/recording/ScanRecorder.h"
#include "core/robot/FilterChain.h"
#include "core/ros2/EncodedLaserScan.h"
#include "core/ros2/MessageDefinitions.h"
#include "core/ros2/PrintableStatus.h"
#include "core/ros2/RosNames.h"
#include "core/ros2/ScanToRos.h"
#include "foxglove/LiveTopic.h"
#include "foxglove/RosChannels.h"

namespace {

int64_t wallClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string number(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// There is no default case, so compilers that check enum switches can warn when a state is added.
// Stopped leaves the switch for the final return.
const char *stateName(ScannerStream::State state) {
    switch (state) {
        case ScannerStream::State::Connecting:
            return "connecting";
        case ScannerStream::State::Streaming:
            return "streaming";
        case ScannerStream::State::Reconnecting:
            return "reconnecting";
        case ScannerStream::State::Stopped:
            break;
    }
    return "stopped";
}

}  // namespace

// topic_ starts as the configured topic, which may be empty; onScan() replaces it once the writer
// is open. It is read from settings_, as the parameter has been moved from by then.
ScannerPublication::ScannerPublication(DdsParticipant &participant, const DeviceAddress &address,
                                       Settings settings, LineCallback onEvent)
    : participant_(participant),
      settings_(std::move(settings)),
      onEvent_(std::move(onEvent)),
      stream_(
          address, [this](const ScannerStream::Scan &scan) { onScan(scan); },
          [this](const ScannerStream::Event &event) { onStreamEvent(event); }),
      topic_(settings_.topic) {}

// The stream's callbacks capture this object, so the stream is stopped before the members are
// destroyed.
ScannerPublication::~ScannerPublication() {
    stream_.stop();
}

// The stream is stopped first, so the outage's end is read after it. An outage still open here
// would otherwise have no end in the recording.
void ScannerPublication::stop() {
    stream_.stop();
    recordOpenOutage(wallClockNs());
}

void ScannerPublication::onStreamEvent(const ScannerStream::Event &event) {
    if (settings_.recorder != nullptr) {
        if (event.kind == ScannerStream::Event::Kind::Lost) {
            std::lock_guard<std::mutex> lock(mutex_);
            // A repeated loss keeps the first start and reason: lost at 10 s, lost again at 12 s
            // and scanning at 15 s gives one outage from 10 to 15.
            if (!inOutage_) {
                inOutage_ = true;
                outageStartNs_ = wallClockNs();
                outageReason_ = event.reason;
            }
        } else if (event.kind == ScannerStream::Event::Kind::ScansAgain) {
            recordOpenOutage(wallClockNs());
        }
    }
    if (onEvent_) {
        onEvent_(event.line);
    }
}

// Takes mutex_ itself, so a caller must not hold it: std::mutex is not recursive. Clearing the
// flag makes a second call record nothing, which lets stop() and withdraw() both be called.
void ScannerPublication::recordOpenOutage(int64_t endNs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (inOutage_ && settings_.recorder != nullptr) {
        settings_.recorder->recordOutage(outageStartNs_, endNs, outageReason_, recorded_);
    }
    inOutage_ = false;
}

// The order matters: onScan() uses live_ without a lock, so the stream is stopped before live_ is
// dropped. The lock is taken last because recordOpenOutage() needs it for itself. From then on the
// diagnostics report the scanner as stale.
void ScannerPublication::withdraw() {
    stream_.stop();
    recordOpenOutage(wallClockNs());
    live_.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    withdrawn_ = true;
}

// Returns a copy made under the lock, since onScan() may assign topic_ meanwhile.
std::string ScannerPublication::topic() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return topic_;
}

uint64_t ScannerPublication::published() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return published_;
}

bool ScannerPublication::skipped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return skipped_;
}

void ScannerPublication::onScan(const ScannerStream::Scan &scan) {
    // Setup is tried on each scan until a writer exists. A scan that meets a refusal or a DDS
    // error is dropped whole, reaching neither recording nor merge, and the next one tries again
    // with the topic already chosen.
    if (!writer_) {
        const ScannerStream::Status status = stream_.status();
        if (!topicChosen_) {
            // Runs before the topic is read from settings_, so that settings found by serial
            // number can still decide it.
            if (settings_.bySerial && !status.serial.empty()) {
                settings_.bySerial(status.serial, settings_);
            }
            chosenTopic_ = settings_.topic;
            // Without a configured topic the name is built from the serial number, else the
            // configured name, else the address label. With no serial and the name "front", it is
            // scannerTopic("front").
            if (chosenTopic_.empty()) {
                chosenTopic_ = ros2msg::scannerTopic(!status.serial.empty()    ? status.serial
                                                     : !settings_.name.empty() ? settings_.name
                                                                               : status.label);
            }
            topicChosen_ = true;
        }
        const std::string &topic = chosenTopic_;
        if (settings_.admit) {
            std::string why;
            const Admission admission = settings_.admit(*this, status.serial, topic, why);
            if (admission != Admission::Publish) {
                bool told = false;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    // The same reason is reported once, not for each refused scan; a changed
                    // reason is reported again. The text stays in refusal_ for the diagnostics
                    // until admission clears it.
                    told = refusal_ == why;
                    refusal_ = why;
                    skipped_ = admission == Admission::Skip;
                }
                // Called with the lock released, so a callback that asks topic() or published()
                // does not deadlock.
                if (!told && onEvent_) {
                    onEvent_(label() + ": " + why);
                }
                return;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            refusal_.clear();
        }
        try {
            // If the constructor throws, writer_ stays null, which is what makes the next scan
            // retry.
            writer_ = std::make_unique<RosTopicWriter>(
                participant_, topic, RosTopicWriter::Type::LaserScan, settings_.qos);
        } catch (const std::exception &e) {
            if (onEvent_) {
                onEvent_(label() + ": " + e.what());
            }
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            topic_ = topic;
        }
        if (onEvent_) {
            onEvent_(label() + ": publishing on " + topic);
        }
        if (settings_.recorder != nullptr) {
            recording::ScannerIdentity identity;
            identity.known = true;
            identity.family = scan.family;
            identity.model = status.model;
            identity.serial = status.serial;
            identity.firmware = status.firmware;
            identity.address = status.label;
            recorded_ = settings_.recorder->addScanner(identity, topic, settings_.frameId);
            // Without filters the published scan is already the unfiltered one, so a second
            // channel would only repeat it.
            if (settings_.recordUnfiltered && settings_.filters) {
                unfilteredChannel_ = settings_.recorder->addChannel(
                    topic + "/unfiltered", ros2msg::kLaserScanName, ros2msg::kLaserScanDefinition);
            }
        }
        if (settings_.live != nullptr) {
            live_ = std::make_unique<foxglove::LiveTopic>(settings_.live,
                                                          foxglove::laserScanChannel(topic));
        }
    }
    // The filters' copy, else the scan itself.
    size_t dropped = 0;
    // Declared outside the if because `out` refers to it until the merge has taken the scan.
    LaserScan filtered;
    if (settings_.filters) {
        filtered = settings_.filters->apply(scan.scan, &dropped);
    }
    const LaserScan &out = settings_.filters ? filtered : scan.scan;
    // Encoded once, for DDS, the recording and the live view. The last scan's bytes are
    // written over only when they went to DDS alone (which copies them while writing); bytes
    // handed on are the recording's and the live view's, for as long as they need them.
    if (!encoded_ || encodedHandedOn_) {
        encoded_ = std::make_shared<ros2msg::EncodedLaserScan>();
        encodedHandedOn_ = false;
    }
    const ros2msg::Time stamp = ros2msg::timeFromNanoseconds(scan.stampNs);
    ros2msg::encodeLaserScan(out, scan.family, scan.periodSeconds, stamp, settings_.frameId,
                             *encoded_);
    // A failed write only changes which counter goes up below; the scan still goes to the other
    // outputs.
    const bool written = writer_->write(*encoded_);
    // An aliasing pointer: it points at the byte vector but shares ownership of the whole
    // EncodedLaserScan, so a holder keeps the bytes alive after encoded_ moves on to a new object.
    const std::shared_ptr<const std::vector<uint8_t>> bytes(encoded_, &encoded_->bytes);
    if (recorded_ >= 0) {
        const int64_t receiptNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
        settings_.recorder->record(recorded_, bytes, sequence_++, receiptNs, scan.stampNs);
        encodedHandedOn_ = true;
        if (unfilteredChannel_ >= 0) {
            // Encoded into a local object, as the bytes in encoded_ now belong to the recording.
            // Both versions carry the same stamp and receipt time, so they can be paired.
            ros2msg::EncodedLaserScan unfiltered;
            ros2msg::encodeLaserScan(scan.scan, scan.family, scan.periodSeconds, stamp,
                                     settings_.frameId, unfiltered);
            settings_.recorder->recordMessage(unfilteredChannel_, receiptNs, scan.stampNs,
                                              unfiltered.bytes);
        }
    }
    if (settings_.robot != nullptr && settings_.mergeInput >= 0) {
        settings_.robot->add(settings_.mergeInput, out, scan.stampNs, scan.periodSeconds);
    }
    // With no taker the handed-on flag is left alone, so a scan that went to DDS alone leaves its
    // buffer free for reuse.
    if (live_ && live_->wanted()) {
        live_->send(bytes);
        encodedHandedOn_ = true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The conditional yields the counter itself, so exactly one of the two is incremented.
    ++(written ? published_ : refused_);
    raysFiltered_ += dropped;
}

// Each call moves the baseline for lost blocks, so the message covers the time since the previous
// call; a second caller would split the counts.
ros2msg::DiagnosticStatus ScannerPublication::diagnosticStatus(double sinceLastStatusSeconds) {
    const ScannerStream::Status s = stream_.status();
    std::lock_guard<std::mutex> lock(mutex_);
    ros2msg::DiagnosticStatus d;
    const std::string name = !settings_.name.empty() ? settings_.name
                             : !s.model.empty()      ? s.model + " " + s.serial
                                                     : s.label;
    d.name = "quillon: " + name;
    d.hardwareId = s.serial;

    const ScanHealth::Snapshot &h = s.health;
    // Guards the unsigned subtraction: 12 after 10 gives 2, while a counter that fell from 12 to 3
    // gives 0, not a huge number.
    const uint64_t newlyLost = h.blocksLost >= lastBlocksLost_ ? h.blocksLost - lastBlocksLost_ : 0;
    lastBlocksLost_ = h.blocksLost;
    // The first match decides, so the order is a ranking. A refusal comes before the link state
    // because a refused scanner may well be streaming, and would otherwise show as OK.
    if (withdrawn_) {
        d.level = ros2msg::DiagnosticStatus::kStale;
        d.message = "gone: discovery no longer finds it";
    } else if (!refusal_.empty()) {
        d.level = ros2msg::DiagnosticStatus::kError;
        d.message = refusal_;
    } else if (s.state != ScannerStream::State::Streaming) {
        d.level = ros2msg::DiagnosticStatus::kError;
        d.message = std::string(stateName(s.state)) + (s.reason.empty() ? "" : ": " + s.reason);
    } else if (h.sinceLastScan > 1.0) {
        d.level = ros2msg::DiagnosticStatus::kWarn;
        d.message = "stalling: no scan for " + number("%.1f", h.sinceLastScan) + " s";
    } else if (newlyLost > 0) {
        d.level = ros2msg::DiagnosticStatus::kWarn;
        d.message = std::to_string(newlyLost) + " blocks lost in the last " +
                    number("%.0f", sinceLastStatusSeconds) + " s";
    } else {
        d.level = ros2msg::DiagnosticStatus::kOk;
        d.message = "streaming at " + number("%.1f", h.scansPerSecond) + " scans/s";
    }
    // Invalid blocks are counted apart from received ones, so the total is their sum: 95 received
    // and 5 invalid give 5.0 %. With no blocks yet the share is 0, avoiding a division by zero.
    const double invalidShare =
        h.blocksReceived + h.invalidBlocks == 0
            ? 0.0
            : 100.0 * double(h.invalidBlocks) / double(h.blocksReceived + h.invalidBlocks);
    d.values = {
        {"model", s.model},
        {"serial", s.serial},
        {"firmware", s.firmware.empty() ? std::string("-") : s.firmware},
        {"address", s.label},
        {"topic", topic_},
        {"link", withdrawn_ ? "gone" : stateName(s.state)},
        {"scan rate", number("%.1f", h.scansPerSecond)},
        {"scans published", std::to_string(published_)},
        {"blocks lost", std::to_string(h.blocksLost)},
        {"invalid share", number("%.1f %%", invalidShare)},
        {"seconds since last scan", number("%.1f", h.sinceLastScan)},
        {"outages", std::to_string(s.outages)},
        {"stamps", s.stamps.empty() ? std::string("-") : s.stamps},
    };
    if (settings_.filters) {
        d.values.push_back({"rays filtered", std::to_string(raysFiltered_)});
    }
    // Done last, so that it covers the entry added for the filters too.
    return printableStatus(std::move(d));
}
