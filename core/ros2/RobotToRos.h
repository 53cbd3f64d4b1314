#pragma once

#include <string>
#include <vector>

#include "core/robot/MergedScan.h"
#include "core/robot/Pose.h"
#include "core/ros2/Ros2Messages.h"

// The robot's messages: the merged scan as sensor_msgs/LaserScan, the merged cloud as
// sensor_msgs/PointCloud2 and the scanners' mounting poses as one tf2_msgs/TFMessage for
// /tf_static.
namespace ros2msg {

// angle_max the last bin's angle; time_increment 0 (the bins come from several scanners);
// scan_time the merge period; no return +Inf.
LaserScanMessage toRosMergedScan(const robot::MergedScan &merged, const std::string &frameId,
                                 double periodSeconds);

// One point per valid ray, fields x, y, z, intensity (float32, metres and the scanner's
// intensity) and time (float32, seconds of the point's own ray after the stamp), 20 bytes a
// point, little-endian, height 1, dense.
PointCloud2Message toRosPointCloud(const robot::MergedScan &merged, const std::string &frameId);

struct MountedFrame {
    std::string frame;  // the scanner's frame_id
    robot::Pose pose;   // in pose.parent
};

// Every mounting pose in one message, as ROS 2's static transform publisher sends them.
TfMessage toTfStatic(const std::vector<MountedFrame> &frames, Time stamp);

}  // namespace ros2msg
