#pragma once

#include <cstdint>

// The QoS of a ROS topic writer. The default is what rviz2's LaserScan display reads
// (RELIABLE, KEEP_LAST 5, VOLATILE); best-effort readers such as SensorDataQoS match it too.
// Best effort is for lossy links, where waiting for repairs would only add delay.
// /tf_static is RELIABLE, KEEP_LAST 1, TRANSIENT_LOCAL (staticTransforms()), as ROS 2's static
// transform publisher has it, so listeners that start later still get the transforms.
struct RosQos {
    bool reliable = true;
    int32_t depth = 5;
    bool transientLocal = false;

    static RosQos staticTransforms() { return RosQos{true, 1, true}; }
};
