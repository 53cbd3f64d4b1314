#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The ROS 2 messages Quillon publishes and records, as plain values: sensor_msgs/msg/LaserScan,
// sensor_msgs/msg/PointCloud2, tf2_msgs/msg/TFMessage and diagnostic_msgs/msg/DiagnosticArray
// with the types they contain. Field for field what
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

// sensor_msgs/msg/PointField
struct PointField {
    static constexpr uint8_t kFloat32 = 7;
    std::string name;
    uint32_t offset = 0;
    uint8_t datatype = kFloat32;
    uint32_t count = 1;
};

// sensor_msgs/msg/PointCloud2 (the header flattened into stamp and frameId)
struct PointCloud2Message {
    Time stamp;
    std::string frameId;
    uint32_t height = 1, width = 0;
    std::vector<PointField> fields;
    bool isBigendian = false;
    uint32_t pointStep = 0, rowStep = 0;
    std::vector<uint8_t> data;
    bool isDense = true;
};

// geometry_msgs/msg/TransformStamped: translation (geometry_msgs/Vector3) and rotation
// (geometry_msgs/Quaternion) of child_frame_id in frame_id.
struct TransformStamped {
    Time stamp;
    std::string frameId, childFrameId;
    double x = 0, y = 0, z = 0;
    double qx = 0, qy = 0, qz = 0, qw = 1;
};

// tf2_msgs/msg/TFMessage
struct TfMessage {
    std::vector<TransformStamped> transforms;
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
