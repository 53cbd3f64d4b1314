#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <dds/dds.h>

// The subscriber of the DDS tests, as a ROS 2 node's reader sees a topic: its own types
// (SubscriberTypes.idl, no type information), XCDR1 only and rviz2's LaserScan QoS (RELIABLE,
// KEEP_LAST 5, VOLATILE), or best effort as rclcpp's SensorDataQoS. Takes each sample's serialized
// bytes, which the tests decode or compare.
class RosReader {
public:
    enum class Type { LaserScan, DiagnosticArray, PointCloud2, TfMessage };

    // Its own participant on `domain`, reading DDS topic "rt" + rosTopic. `transientLocal` as
    // tf2's static listener subscribes (RELIABLE, KEEP_LAST 100, TRANSIENT_LOCAL).
    RosReader(uint32_t domain, const std::string &rosTopic, Type type, bool reliable = true,
              bool transientLocal = false);
    ~RosReader();
    RosReader(const RosReader &) = delete;
    RosReader &operator=(const RosReader &) = delete;

    // The next sample's CDR bytes (with the encapsulation header), waiting at most `timeout`;
    // empty when none came.
    std::vector<uint8_t> take(std::chrono::milliseconds timeout);
    // Whether a writer matched within `timeout`.
    bool waitForWriter(std::chrono::milliseconds timeout);
    // The USER_DATA of the matched writer (the first one).
    std::string writerUserData();
    // The DDS type name of the matched writer.
    std::string writerTypeName();

private:
    dds_entity_t participant_, topic_, reader_, waitset_;
};
