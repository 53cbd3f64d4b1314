/*
 * Stateless conversions from the robot's merged scan and the scanners' mounting poses to ROS
 * messages. The flat scan and the cloud both take their stamp from merged.stampNs through
 * timeFromNanoseconds, so the two messages made from one merge carry the same time. The static
 * transforms carry a stamp chosen by the caller instead.
 */
#include "core/ros2/RobotToRos.h"

#include <cstring>

#include "core/ros2/ScanToRos.h"

namespace ros2msg {

LaserScanMessage toRosMergedScan(const robot::MergedScan &merged, const std::string &frameId,
                                 double periodSeconds) {
    LaserScanMessage m;
    m.stamp = timeFromNanoseconds(merged.stampNs);
    m.frameId = frameId;
    const size_t n = merged.ranges.size();
    m.angleMin = static_cast<float>(merged.angleMin);
    m.angleIncrement = static_cast<float>(merged.angleIncrement);
    // The last bin lies n - 1 steps after the first: angleMin -1.0, step 0.5 and 4 bins give 0.5.
    // Testing n == 0 keeps the unsigned n - 1 from wrapping round.
    m.angleMax = static_cast<float>(merged.angleMin +
                                    merged.angleIncrement * (n == 0 ? 0.0 : double(n - 1)));
    m.timeIncrement = 0.0f;
    m.scanTime = static_cast<float>(periodSeconds);
    m.rangeMin = merged.rangeMin;
    m.rangeMax = merged.rangeMax;
    m.ranges = merged.ranges;
    m.intensities = merged.intensities;
    return m;
}

PointCloud2Message toRosPointCloud(const robot::MergedScan &merged, const std::string &frameId) {
    constexpr uint32_t kStep = 20;
    PointCloud2Message m;
    m.stamp = timeFromNanoseconds(merged.stampNs);
    m.frameId = frameId;
    m.height = 1;
    m.width = static_cast<uint32_t>(merged.points.size());
    m.fields = {{"x", 0, PointField::kFloat32, 1},
                {"y", 4, PointField::kFloat32, 1},
                {"z", 8, PointField::kFloat32, 1},
                {"intensity", 12, PointField::kFloat32, 1},
                {"time", 16, PointField::kFloat32, 1}};
    m.isBigendian = false;
    m.pointStep = kStep;
    m.rowStep = kStep * m.width;
    m.isDense = true;
    m.data.resize(static_cast<size_t>(m.rowStep));
    uint8_t *out = m.data.data();
    for (const robot::MergedPoint &p : merged.points) {
        // The order must match the offsets in m.fields. The times are subtracted as integers
        // first, since nanoseconds since the epoch are too large for a double to hold exactly; a
        // ray 25000000 ns after the stamp gets 0.025.
        const float values[5] = {p.x, p.y, p.z, p.intensity,
                                 static_cast<float>(double(p.timeNs - merged.stampNs) / 1e9)};
        std::memcpy(out, values, kStep);  // hosts are little-endian, as is_bigendian says
        out += kStep;
    }
    return m;
}

TfMessage toTfStatic(const std::vector<MountedFrame> &frames, Time stamp) {
    TfMessage m;
    for (const MountedFrame &f : frames) {
        TransformStamped t;
        t.stamp = stamp;
        t.frameId = f.pose.parent;
        t.childFrameId = f.frame;
        t.x = f.pose.x;
        t.y = f.pose.y;
        t.z = f.pose.z;
        const robot::Quaternion q = f.pose.quaternion();
        t.qx = q.x;
        t.qy = q.y;
        t.qz = q.z;
        t.qw = q.w;
        m.transforms.push_back(t);
    }
    return m;
}

}  // namespace ros2msg
