#include "cli/ScannerPublication.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "cli/PrintableStatus.h"
#include "core/recording/ScanRecorder.h"
#include "core/ros2/CdrEncoder.h"
#include "core/ros2/RosNames.h"
#include "core/ros2/ScanToRos.h"
#include "foxglove/LiveTopic.h"
#include "foxglove/RosChannels.h"

namespace {

std::string number(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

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

ScannerPublication::ScannerPublication(DdsParticipant &participant, const DeviceAddress &address,
                                       Settings settings, LineCallback onEvent)
    : participant_(participant),
      settings_(std::move(settings)),
      onEvent_(std::move(onEvent)),
      stream_(
          address, [this](const ScannerStream::Scan &scan) { onScan(scan); },
          [this](const ScannerStream::Event &event) {
              if (onEvent_) {
                  onEvent_(event.line);
              }
          }),
      topic_(settings_.topic) {}

ScannerPublication::~ScannerPublication() {
    stream_.stop();
}

void ScannerPublication::withdraw() {
    stream_.stop();
    live_.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    withdrawn_ = true;
}

std::string ScannerPublication::topic() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return topic_;
}

uint64_t ScannerPublication::published() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return published_;
}

void ScannerPublication::onScan(const ScannerStream::Scan &scan) {
    if (!writer_) {
        const ScannerStream::Status status = stream_.status();
        if (settings_.bySerial && !status.serial.empty()) {
            settings_.bySerial(status.serial, settings_);
        }
        std::string topic = settings_.topic;
        if (topic.empty()) {
            topic = ros2msg::scannerTopic(!status.serial.empty()    ? status.serial
                                          : !settings_.name.empty() ? settings_.name
                                                                    : status.label);
        }
        try {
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
        }
        if (settings_.live != nullptr) {
            live_ = std::make_unique<foxglove::LiveTopic>(settings_.live,
                                                          foxglove::laserScanChannel(topic));
        }
    }
    if (recorded_ >= 0) {
        const int64_t receiptNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
        settings_.recorder->record(recorded_, scan.scan, sequence_++, receiptNs, scan.stampNs);
    }
    const ros2msg::LaserScanMessage message =
        ros2msg::toRosLaserScan(scan.scan, scan.family, scan.periodSeconds,
                                ros2msg::timeFromNanoseconds(scan.stampNs), settings_.frameId);
    const bool written = writer_->write(message);
    if (live_) {
        live_->send([&message] { return ros2msg::encodeLaserScan(message); });
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ++(written ? published_ : refused_);
}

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
    const uint64_t newlyLost = h.blocksLost >= lastBlocksLost_ ? h.blocksLost - lastBlocksLost_ : 0;
    lastBlocksLost_ = h.blocksLost;
    if (withdrawn_) {
        d.level = ros2msg::DiagnosticStatus::kStale;
        d.message = "gone: discovery no longer finds it";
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
    return printableStatus(std::move(d));
}
