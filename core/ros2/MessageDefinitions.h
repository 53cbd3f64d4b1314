#pragma once

// The ros2msg schema texts of the published messages, as ROS 2's recorder stores them: the
// message's own .msg text, then for each type it uses a line of 80 '=' signs, "MSG: pkg/Type"
// and that type's .msg text.
namespace ros2msg {

extern const char *const kLaserScanName;  // "sensor_msgs/msg/LaserScan"
extern const char *const kLaserScanDefinition;
extern const char *const kDiagnosticArrayName;  // "diagnostic_msgs/msg/DiagnosticArray"
extern const char *const kDiagnosticArrayDefinition;

}  // namespace ros2msg
