/*
 * Publishes the mounting poses once and, with a merge configured, a merged scan and cloud every
 * period. start() writes the transforms and launches the merge thread; add() feeds scans into
 * merger_, and run() calls mergeOnce() at each deadline. The result goes to DDS first, then
 * through share() to the live view and the recording. mutex_ covers the stop flag, while
 * statsMutex_ covers the last merge's figures, which diagnosticStatus() reads from outside the
 * merge thread.
 */
#include "cli/RobotPublication.h"

#include <chrono>
#include <cstdio>

#include "core/recording/ScanRecorder.h"
#include "core/ros2/CdrEncoder.h"
#include "core/ros2/MessageDefinitions.h"
#include "core/ros2/ScanToRos.h"
#include "dds/RosTopicWriter.h"
#include "foxglove/LiveTopic.h"
#include "foxglove/RosChannels.h"

namespace {

int64_t realtimeNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The cast comes before the multiplication so that it runs in 64 bits: 3 s is already 3000000000
// ns, past the 2147483647 a signed 32-bit integer holds.
int64_t nanoseconds(const ros2msg::Time &t) {
    return int64_t(t.sec) * 1000000000 + t.nanosec;
}

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

// Without a live view the LiveTopic pointers stay null, and without a recorder the channel numbers
// stay -1; start() and share() test for exactly these. No message is sent from here.
RobotPublication::RobotPublication(DdsParticipant &participant,
                                   std::vector<ros2msg::MountedFrame> frames,
                                   const robot_config::Merge &merge,
                                   recording::ScanRecorder *recorder,
                                   foxglove::WebSocketServer *live)
    : frames_(std::move(frames)), merge_(merge), recorder_(recorder), merger_(merge.settings) {
    if (live != nullptr) {
        liveTf_ = std::make_unique<foxglove::LiveTopic>(live, foxglove::tfStaticChannel());
        if (merge_.enabled) {
            liveScan_ = std::make_unique<foxglove::LiveTopic>(
                live, foxglove::laserScanChannel(merge_.scanTopic));
            liveCloud_ = std::make_unique<foxglove::LiveTopic>(
                live, foxglove::pointCloudChannel(merge_.cloudTopic));
        }
    }
    tfStatic_ = std::make_unique<RosTopicWriter>(
        participant, "/tf_static", RosTopicWriter::Type::TfMessage, RosQos::staticTransforms());
    if (merge_.enabled) {
        // Inputs are added in the order of frames_ because mergeInput() returns a position in
        // frames_ as the input number: the third frame is input 2.
        for (const ros2msg::MountedFrame &f : frames_) {
            merger_.addInput(f.frame, f.pose.transform());
        }
        scanWriter_ = std::make_unique<RosTopicWriter>(participant, merge_.scanTopic,
                                                       RosTopicWriter::Type::LaserScan, RosQos{});
        cloudWriter_ = std::make_unique<RosTopicWriter>(
            participant, merge_.cloudTopic, RosTopicWriter::Type::PointCloud2, RosQos{});
    }
    if (recorder_ != nullptr) {
        tfChannel_ = recorder_->addChannel("/tf_static", ros2msg::kTfMessageName,
                                           ros2msg::kTfMessageDefinition);
        if (merge_.enabled) {
            scanChannel_ = recorder_->addChannel(merge_.scanTopic, ros2msg::kLaserScanName,
                                                 ros2msg::kLaserScanDefinition);
            cloudChannel_ = recorder_->addChannel(merge_.cloudTopic, ros2msg::kPointCloud2Name,
                                                  ros2msg::kPointCloud2Definition);
        }
    }
}

// Destroying a thread that is still joinable would end the program, so it is joined here even if
// the owner never called stop().
RobotPublication::~RobotPublication() {
    stop();
}

// One clock reading serves as the transforms' stamp and as both times of the recorded message, so
// the three agree.
void RobotPublication::start() {
    const int64_t now = realtimeNs();
    const ros2msg::TfMessage tf = ros2msg::toTfStatic(frames_, ros2msg::timeFromNanoseconds(now));
    tfStatic_->write(tf);
    // Filled before the live view is given a callback that reads it.
    tfBytes_ = ros2msg::encodeTfMessage(tf);
    if (tfChannel_ >= 0) {
        recorder_->recordMessage(tfChannel_, now, now, tfBytes_);
    }
    if (liveTf_) {
        liveTf_->send([this] { return tfBytes_; });
    }
    // A second call while the thread exists must not assign a new one, as assigning over a
    // joinable std::thread terminates the program.
    if (merge_.enabled && !thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
}

// The flag is set under the mutex so that run() cannot miss the wake-up between testing it and
// falling asleep. The lock is released before join(), since run() needs it to leave its wait. A
// repeated call finds no thread to join.
void RobotPublication::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

int RobotPublication::mergeInput(const std::string &frame) const {
    if (!merge_.enabled) {
        return -1;
    }
    // The first match wins if two frames share a name.
    for (size_t i = 0; i < frames_.size(); ++i) {
        if (frames_[i].frame == frame) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void RobotPublication::add(int input, const LaserScan &scan, int64_t firstRayNs,
                           double periodSeconds) {
    // The hand-over time is read from the clock that merge() and status() are also asked with;
    // firstRayNs travels separately as the scan's own stamp.
    merger_.add(input, scan, firstRayNs, periodSeconds, robot::ScanMerger::Clock::now());
}

std::vector<RobotPublication::Output> RobotPublication::outputs() const {
    std::vector<Output> list = {{"/tf_static", ros2msg::kTfMessageName}};
    if (merge_.enabled) {
        list.push_back({merge_.scanTopic, ros2msg::kLaserScanName});
        list.push_back({merge_.cloudTopic, ros2msg::kPointCloud2Name});
    }
    return list;
}

void RobotPublication::run() {
    const auto period = std::chrono::duration_cast<robot::ScanMerger::Clock::duration>(
        std::chrono::duration<double>(merge_.settings.period));
    auto next = robot::ScanMerger::Clock::now() + period;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // True means stop; false means the deadline passed and a merge is due. The predicate sends
        // spurious wake-ups back to waiting.
        if (wake_.wait_until(lock, next, [this] { return stopping_; })) {
            break;
        }
        // Released during the merge so that stop() can set the flag meanwhile; its join() then
        // waits for that merge to finish.
        lock.unlock();
        mergeOnce();
        lock.lock();
        const auto now = robot::ScanMerger::Clock::now();
        // Counted from the planned time, not from now, so merge time does not add up: with a 0.1 s
        // period and 0.03 s merges the deadlines stay 0.1, 0.2, 0.3. If the next would be 0.6 but
        // it is already 2.0, it becomes 2.1.
        next += period;
        if (next < now) {
            next = now + period;  // fell behind (a suspended host): no burst of merges
        }
    }
}

void RobotPublication::mergeOnce() {
    const bool any = merger_.merge(robot::ScanMerger::Clock::now(), merged_);
    {
        // The figures are stored even when nothing was merged, so the diagnostics do not keep
        // showing an older merge.
        std::lock_guard<std::mutex> lock(statsMutex_);
        lastInputs_ = merged_.inputs;
        lastPointsIn_ = merged_.points.size();
        lastBinsOut_ = merged_.binsFilled;
    }
    if (!any) {
        return;
    }
    const ros2msg::LaserScanMessage scan =
        ros2msg::toRosMergedScan(merged_, merge_.frame, merge_.settings.period);
    const ros2msg::PointCloud2Message cloud = ros2msg::toRosPointCloud(merged_, merge_.frame);
    scanWriter_->write(scan);
    cloudWriter_->write(cloud);
    // Encoded once for the live view and the recording alike.
    const int64_t now = realtimeNs();
    // The message's own stamp is the publish time and `now` the log time. Capturing the message by
    // reference works because share() calls the encoder before it returns.
    share(liveScan_.get(), scanChannel_, now, nanoseconds(scan.stamp),
          [&scan] { return ros2msg::encodeLaserScan(scan); });
    share(liveCloud_.get(), cloudChannel_, now, nanoseconds(cloud.stamp),
          [&cloud] { return ros2msg::encodePointCloud2(cloud); });
    ++merges_;
}

void RobotPublication::share(foxglove::LiveTopic *live, int recorded, int64_t logNs,
                             int64_t publishNs,
                             const std::function<std::vector<uint8_t>()> &encode) {
    const bool toLive = live != nullptr && live->wanted();
    if (!toLive && recorded < 0) {
        return;
    }
    // Shared ownership lets the live view hold the bytes beyond this call without a second copy
    // being made here.
    const foxglove::Payload bytes = std::make_shared<const std::vector<uint8_t>>(encode());
    if (toLive) {
        live->send(bytes);
    }
    if (recorded >= 0) {
        recorder_->recordMessage(recorded, logNs, publishNs, *bytes);
    }
}

ros2msg::DiagnosticStatus RobotPublication::diagnosticStatus() const {
    const auto inputs = merger_.status(robot::ScanMerger::Clock::now());
    ros2msg::DiagnosticStatus d;
    d.name = "quillon: merge";
    d.hardwareId = merge_.frame;
    size_t present = 0;
    std::string missing;
    for (const auto &in : inputs) {
        if (in.present) {
            ++present;
        } else {
            missing += (missing.empty() ? "" : ", ") + in.name;
        }
    }
    // With three scanners, three present is OK, one or two a warning, none an error.
    d.level = present == inputs.size() ? ros2msg::DiagnosticStatus::kOk
              : present > 0            ? ros2msg::DiagnosticStatus::kWarn
                                       : ros2msg::DiagnosticStatus::kError;
    d.message = "merging " + std::to_string(present) + " of " + std::to_string(inputs.size()) +
                " scanners" + (missing.empty() ? "" : "; left out: " + missing);
    // Taken only after merger_ has been asked. Presence is therefore as of now, while the point
    // counts are those of the last merge.
    std::lock_guard<std::mutex> lock(statsMutex_);
    d.values = {
        {"frame", merge_.frame},
        {"scan topic", merge_.scanTopic},
        {"cloud topic", merge_.cloudTopic},
        {"inputs present", std::to_string(present) + " of " + std::to_string(inputs.size())},
        {"points in", std::to_string(lastPointsIn_)},
        {"points out (scan bins)", std::to_string(lastBinsOut_)},
        {"points out (cloud)", std::to_string(lastPointsIn_)},
        {"merges published", std::to_string(merges_.load())},
    };
    // Three entries per scanner, prefixed with its name to keep the keys apart; a negative age is
    // shown as "-".
    for (const auto &in : inputs) {
        d.values.push_back({in.name + " present", in.present ? "yes" : "no"});
        d.values.push_back({in.name + " seconds since last scan",
                            in.sinceLastScan < 0 ? "-" : seconds(in.sinceLastScan)});
        d.values.push_back({in.name + " points", std::to_string(in.points)});
    }
    return d;
}
