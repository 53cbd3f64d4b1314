#include "core/ros2/EncodedLaserScan.h"

#include <cstring>

#include "core/LaserScan.h"
#include "core/ros2/ScanToRos.h"

namespace ros2msg {

namespace {

// Every field from the frame id on is 4-aligned (no float64), counted from the end of the
// 4-byte encapsulation header, and so from the start of the bytes.
size_t aligned4(size_t offset) {
    return (offset + 3) & ~size_t(3);
}

void put(uint8_t *at, const void *value, size_t size) {
    std::memcpy(at, value, size);
}

}  // namespace

void encodeLaserScan(const LaserScan &scan, DeviceFamily family, double scanPeriodSeconds,
                     Time stamp, const std::string &frameId, EncodedLaserScan &out) {
    // Encapsulation CDR_LE (0x0001, big-endian on the wire) and two option bytes; hosts are
    // little-endian (x86-64, aarch64), as that header says.
    static const uint8_t kEncapsulation[4] = {0x00, 0x01, 0x00, 0x00};
    const LaserScanMessage m =
        toRosLaserScanFields(scan, family, scanPeriodSeconds, stamp, std::string());
    const auto frameSize = static_cast<uint32_t>(frameId.size() + 1);
    const auto rangeCount = static_cast<uint32_t>(scan.ranges.size());
    const auto intensityCount = static_cast<uint32_t>(scan.intensities.size());

    out.stamp = stamp;
    out.frameId = 16;
    out.fields = aligned4(out.frameId + frameSize);
    out.ranges = out.fields + 7 * 4 + 4;
    out.rangeCount = rangeCount;
    out.intensities = out.ranges + 4 * size_t(rangeCount) + 4;
    out.intensityCount = intensityCount;
    out.bytes.resize(out.intensities + 4 * size_t(intensityCount));

    uint8_t *b = out.bytes.data();
    put(b, kEncapsulation, 4);
    put(b + 4, &stamp.sec, 4);
    put(b + 8, &stamp.nanosec, 4);
    put(b + 12, &frameSize, 4);
    put(b + out.frameId, frameId.c_str(), frameSize);
    std::memset(b + out.frameId + frameSize, 0, out.fields - out.frameId - frameSize);
    const float fields[7] = {m.angleMin, m.angleMax, m.angleIncrement, m.timeIncrement,
                             m.scanTime, m.rangeMin, m.rangeMax};
    put(b + out.fields, fields, sizeof fields);
    put(b + out.ranges - 4, &rangeCount, 4);
    put(b + out.intensities - 4, &intensityCount, 4);
    // Plain loops over local pointers, which the compiler vectorizes: the float arrays are
    // 4-aligned in bytes whose start is aligned for any type.
    const float *ranges = scan.ranges.data();
    float *rosRanges = reinterpret_cast<float *>(b + out.ranges);
    for (uint32_t i = 0; i < rangeCount; ++i) {
        rosRanges[i] = rosRange(ranges[i]);
    }
    const uint8_t *intensities = scan.intensities.data();
    float *rosIntensities = reinterpret_cast<float *>(b + out.intensities);
    for (uint32_t i = 0; i < intensityCount; ++i) {
        rosIntensities[i] = intensities[i];
    }
}

}  // namespace ros2msg
