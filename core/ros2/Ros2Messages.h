#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The ROS 2 messages Quillon publishes and records, as plain values: sensor_msgs/msg/LaserScan
// and diagnostic_msgs/msg/DiagnosticArray with the types they contain. Field for field what
// the .msg definitions say; CdrEncoder turns them into the bytes ROS 2 puts on the wire.
namespace ros2msg {

// builtin_interfaces/msg/Time
struct Time {
    int32_t sec = 0;
    uint32_t nanosec = 0;
};

// sensor_msgs/msg/LaserScan (the header flattened into stamp and frameId)
struct LaserScanMessage {
    Time stamp;
    std::string frameId;
    float angleMin = 0, angleMax = 0, angleIncrement = 0, timeIncrement = 0, scanTime = 0,
          rangeMin = 0, rangeMax = 0;
    std::vector<float> ranges;
    std::vector<float> intensities;  // empty when the scanner sends none
};

// diagnostic_msgs/msg/KeyValue
struct KeyValue {
    std::string key, value;
};

// diagnostic_msgs/msg/DiagnosticStatus
struct DiagnosticStatus {
    static constexpr uint8_t kOk = 0, kWarn = 1, kError = 2, kStale = 3;
    uint8_t level = kOk;
    std::string name, message, hardwareId;
    std::vector<KeyValue> values;
};

// diagnostic_msgs/msg/DiagnosticArray
struct DiagnosticArrayMessage {
    Time stamp;
    std::string frameId;
    std::vector<DiagnosticStatus> status;
};

}  // namespace ros2msg
