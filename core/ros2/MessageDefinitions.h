#pragma once

// The ros2msg schema texts of the published messages, as ROS 2's recorder stores them: the
// message's own .msg text, then for each type it uses a line of 80 '=' signs, "MSG: pkg/Type"
// and that type's .msg text.
namespace ros2msg {

extern const char *const kLaserScanName;  // "sensor_msgs/msg/LaserScan"
extern const char *const kLaserScanDefinition;
extern const char *const kDiagnosticArrayName;  // "diagnostic_msgs/msg/DiagnosticArray"
extern const char *const kDiagnosticArrayDefinition;
extern const char *const kPointCloud2Name;  // "sensor_msgs/msg/PointCloud2"
extern const char *const kPointCloud2Definition;
extern const char *const kTfMessageName;  // "tf2_msgs/msg/TFMessage"
extern const char *const kTfMessageDefinition;

}  // namespace ros2msg
