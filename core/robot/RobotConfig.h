#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/robot/Pose.h"
#include "core/robot/ScanMerger.h"

namespace YAML {
class Node;
}
namespace robot {
class ScanFilter;
}

// The robot's part of the `publish` config file: per scanner its mounting pose and filter
// chain, at the top level the merge of every posed scanner into one scan and one cloud.
//
//   merge: {frame: base_link, scan_topic: /scan, cloud_topic: /points,
//           angle_min: -3.14159, angle_max: 3.14159, angle_increment: 0.004363,
//           period: 0.1, max_late: 0.1}          # radians; seconds
//   scanners:
//     - match: SIM-000001
//       frame_id: front_laser
//       pose: {parent: base_link, x: 0.3, y: 0.2, z: 0.1, roll: 0, pitch: 0, yaw: 45}
//       filters:                                # in this order
//         - range: {min: 0.05, max: 25}         # metres
//         - sectors: [[120, 135]]               # degrees, the scanner's own frame
//         - box: {min_x: -0.4, max_x: 0.4, min_y: -0.3, max_y: 0.3}  # metres, parent frame
//         - polygon: [[0.4, 0.3], [-0.4, 0.3], [-0.4, -0.3], [0.4, -0.3]]
//         - shadows: {min_angle: 10, max_angle: 170, window: 1, neighbors: 0}  # degrees
//         - speckle: {max_distance: 0.05, window: 1, min_neighbors: 1}
//         - intensity: {min: 20}
namespace robot_config {

using Filters = std::vector<std::shared_ptr<const robot::ScanFilter>>;

struct Merge {
    bool enabled = false;
    std::string frame = "base_link";
    std::string scanTopic = "/scan";
    std::string cloudTopic = "/points";
    robot::MergeSettings settings;
    int line = 0;  // where the file gives it (from 1)
};

// What is wrong at a line of the file (counted from 0, as YAML marks them); the caller adds the
// file's name.
struct Fault {
    int line;
    std::string what;
};

// Each throws Fault for a value it does not take, an unknown key or one given twice.
robot::Pose parsePose(const YAML::Node &node);
Filters parseFilters(const YAML::Node &node);
Merge parseMerge(const YAML::Node &node);

}  // namespace robot_config
