#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/DeviceAddress.h"
#include "core/connections/ScannerStream.h"
#include "core/connections/TopicClaims.h"
#include "core/ros2/EncodedLaserScan.h"
#include "core/ros2/Ros2Messages.h"
#include "dds/RosQos.h"
#include "dds/RosTopicWriter.h"

class DdsParticipant;
class RobotPublication;
namespace robot {
class FilterChain;
}
namespace recording {
class ScanRecorder;
}
namespace foxglove {
class LiveTopic;
class WebSocketServer;
}  // namespace foxglove

// One scanner of `publish`: its stream and the writer of its topic. The topic is given, or
// made from the serial number when the scanner first streams (so it must be known by then);
// it stays the same through every reconnection. Scans are converted and written on the
// stream's own thread, so a slow scanner delays no other topic.
class ScannerPublication : public TopicClaimant {
public:
    // Whether a scanner may publish on its topic (see Settings::admit).
    enum class Admission {
        Publish,
        Refuse,  // another scanner holds the topic: its scans are dropped, asked again
        Skip,    // not to be published at all (not in the config): dropped for good
    };
    struct Settings {
        std::string topic;  // empty: from the serial number
        std::string frameId;
        RosQos qos;
        std::string name;  // the scanner's name where discovery gave one
        // Called once the serial number is known, before the topic is made: settings that
        // depend on it (a --config entry matching the serial number).
        std::function<void(const std::string &serial, Settings &settings)> bySerial;
        // Called once the topic is known, before each scan until it says Publish; `why` is
        // the one line that says why not. Unset: always published.
        std::function<Admission(const ScannerPublication &self, const std::string &serial,
                                const std::string &topic, std::string &why)>
            admit;
        // `--record`: every published scan also goes to this recording, on the same topic.
        recording::ScanRecorder *recorder = nullptr;
        // `--record-unfiltered`: the scans as they came, before the filters, on
        // "<topic>/unfiltered" too.
        bool recordUnfiltered = false;
        // Applied to every scan before it is published, recorded and merged; null: none.
        std::shared_ptr<const robot::FilterChain> filters;
        // The merge this scanner takes part in, and its input there (-1: none).
        RobotPublication *robot = nullptr;
        int mergeInput = -1;
        // `--foxglove`: the topic is also a channel of this live-view server (advertised once
        // the topic is known, withdrawn with the scanner), with the same bytes as on DDS.
        foxglove::WebSocketServer *live = nullptr;
    };

    // One line for the log: the stream's events and the publication's own.
    using LineCallback = std::function<void(const std::string &line)>;

    ScannerPublication(DdsParticipant &participant, const DeviceAddress &address, Settings settings,
                       LineCallback onEvent);
    ~ScannerPublication();

    void start() { stream_.start(); }
    // Stops the stream; with a recording, an outage still open goes into it, ending now.
    void stop();
    // Marks the scanner gone (discovery lost it): stops the stream, withdraws its live-view
    // channel; its status turns STALE.
    void withdraw();

    const std::string &label() const { return stream_.label(); }
    std::string topic() const;
    uint64_t published() const;
    ScannerStream::Status streamStatus() const override { return stream_.status(); }
    ScannerStream::State streamState() const { return stream_.state(); }
    // True once admit said Skip: the main loop lets it go.
    bool skipped() const;
    // One entry of /diagnostics: name "quillon: <name>", hardware_id the serial number.
    ros2msg::DiagnosticStatus diagnosticStatus(double sinceLastStatusSeconds);

private:
    void onScan(const ScannerStream::Scan &scan);
    // The stream's events, told on; with a recording, its outages (from "...; reconnecting" to
    // "scans again", as `stream` records them) go into it.
    void onStreamEvent(const ScannerStream::Event &event);
    void recordOpenOutage(int64_t endNs);

    DdsParticipant &participant_;
    Settings settings_;
    LineCallback onEvent_;
    ScannerStream stream_;

    mutable std::mutex mutex_;
    std::string topic_;
    std::unique_ptr<RosTopicWriter> writer_;  // used by the stream's thread only
    int recorded_ = -1;  // the scanner's index in the recording, once its topic is known
    int unfilteredChannel_ = -1;
    std::unique_ptr<foxglove::LiveTopic> live_;  // once the topic is known, with a live view
    // The last scan's bytes (stream's thread only), and whether they went on to the recording
    // or the live view, which may hold them longer.
    std::shared_ptr<ros2msg::EncodedLaserScan> encoded_;
    bool encodedHandedOn_ = false;
    uint64_t sequence_ = 0;
    uint64_t published_ = 0;
    uint64_t refused_ = 0;
    bool withdrawn_ = false;
    uint64_t lastBlocksLost_ = 0;
    uint64_t raysFiltered_ = 0;
    bool topicChosen_ = false;  // stream's thread only
    std::string chosenTopic_;   // stream's thread only
    std::string refusal_;       // why it does not publish (Refuse), empty otherwise
    bool skipped_ = false;
    bool inOutage_ = false;
    int64_t outageStartNs_ = 0;
    std::string outageReason_;
};
