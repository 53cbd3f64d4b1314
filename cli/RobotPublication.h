#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/LaserScan.h"
#include "core/robot/RobotConfig.h"
#include "core/robot/ScanMerger.h"
#include "core/ros2/RobotToRos.h"
#include "core/ros2/Ros2Messages.h"

class DdsParticipant;
namespace foxglove {
class LiveTopic;
class WebSocketServer;
}  // namespace foxglove
class RosTopicWriter;
namespace recording {
class ScanRecorder;
}

// The robot's own topics of `publish`: every scanner's mounting pose on /tf_static (one
// message, RELIABLE, KEEP_LAST 1, TRANSIENT_LOCAL, as ROS 2's static transform publisher
// sends them, so listeners that start later get them too) and, with a merge configured, the
// merged scan and point cloud, made every period on a thread of their own from the newest
// filtered scans the scanners' threads hand over (add()). With a live view (`--foxglove`) each
// of them is a channel there too, with the same bytes; /tf_static is latched there, so that
// clients that come later get it too.
class RobotPublication {
public:
    struct Output {
        std::string topic;
        const char *typeName;  // "sensor_msgs/msg/LaserScan", ...
    };

    // `frames`: every mounted scanner; the merge takes them in this order. Throws
    // std::runtime_error when DDS refuses a topic.
    RobotPublication(DdsParticipant &participant, std::vector<ros2msg::MountedFrame> frames,
                     const robot_config::Merge &merge, recording::ScanRecorder *recorder,
                     foxglove::WebSocketServer *live = nullptr);
    ~RobotPublication();
    RobotPublication(const RobotPublication &) = delete;
    RobotPublication &operator=(const RobotPublication &) = delete;

    // Publishes /tf_static and starts the merge.
    void start();
    void stop();

    // The merge input of the scanner with this frame, or -1.
    int mergeInput(const std::string &frame) const;
    // A filtered scan of merge input `input` (any thread).
    void add(int input, const LaserScan &scan, int64_t firstRayNs, double periodSeconds);

    // The topics this publishes, besides the scanners' own.
    std::vector<Output> outputs() const;
    bool merging() const { return merge_.enabled; }
    // The merge's entry of /diagnostics: scanners present, their ages, points in and out.
    ros2msg::DiagnosticStatus diagnosticStatus() const;
    uint64_t merges() const { return merges_; }

private:
    void run();
    void mergeOnce();
    // One merged message, encoded only if the live view or the recording takes it, and then
    // once for both.
    void share(foxglove::LiveTopic *live, int recorded, int64_t logNs, int64_t publishNs,
               const std::function<std::vector<uint8_t>()> &encode);

    std::vector<ros2msg::MountedFrame> frames_;
    robot_config::Merge merge_;
    recording::ScanRecorder *recorder_;
    robot::ScanMerger merger_;
    std::unique_ptr<RosTopicWriter> tfStatic_, scanWriter_, cloudWriter_;
    std::unique_ptr<foxglove::LiveTopic> liveTf_, liveScan_, liveCloud_;
    std::vector<uint8_t> tfBytes_;
    int tfChannel_ = -1, scanChannel_ = -1, cloudChannel_ = -1;

    robot::MergedScan merged_;  // the merge thread's
    std::atomic<uint64_t> merges_{0};
    mutable std::mutex statsMutex_;
    size_t lastPointsIn_ = 0, lastBinsOut_ = 0, lastInputs_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};
