/*
 * Writes a scan record directly as a serialized LaserScan and notes the offsets of its parts on
 * the way. The converted scalar fields come from toRosLaserScanFields, while ranges and
 * intensities are converted in place inside the output buffer. The order of writes has to match
 * the LaserScanMessage encoder, as readers know the fields by position alone.
 */
#include "core/ros2/EncodedLaserScan.h"

#include <utility>

#include "core/LaserScan.h"
#include "core/ros2/CdrWriter.h"
#include "core/ros2/ScanToRos.h"

namespace ros2msg {

void encodeLaserScan(const LaserScan &scan, DeviceFamily family, double scanPeriodSeconds,
                     Time stamp, const std::string &frameId, EncodedLaserScan &out) {
    // The frame id is left empty here because only the seven float fields of m are used; the real
    // one is written from the parameter.
    const LaserScanMessage m =
        toRosLaserScanFields(scan, family, scanPeriodSeconds, stamp, std::string());
    const auto rangeCount = static_cast<uint32_t>(scan.ranges.size());
    const auto intensityCount = static_cast<uint32_t>(scan.intensities.size());

    // The buffer leaves out here and returns through take() at the end, which carries its capacity
    // from scan to scan.
    CdrWriter cdr(std::move(out.bytes),
                  64 + frameId.size() + 4 * (size_t(rangeCount) + intensityCount));
    cdr.i32(stamp.sec);
    cdr.u32(stamp.nanosec);
    // The header and stamp fill 12 bytes, already aligned, so the length lies at 12 and the text
    // starts at 16.
    out.frameId = cdr.size() + 4;  // after the string's length
    cdr.string(frameId);
    cdr.f32(m.angleMin);
    // Taken after the write, since the padding before angle_min depends on the frame id: five
    // characters and the zero end at 22, two bytes of padding follow, and the field is at 24.
    out.fields = cdr.size() - 4;
    cdr.f32(m.angleMax);
    cdr.f32(m.angleIncrement);
    cdr.f32(m.timeIncrement);
    cdr.f32(m.scanTime);
    cdr.f32(m.rangeMin);
    cdr.f32(m.rangeMax);
    // Plain loops over local pointers, which the compiler vectorizes: the float arrays are
    // 4-aligned in bytes whose start is aligned for any type.
    out.ranges = cdr.f32SequenceSpace(rangeCount);
    const float *ranges = scan.ranges.data();
    float *rosRanges = reinterpret_cast<float *>(cdr.data() + out.ranges);
    for (uint32_t i = 0; i < rangeCount; ++i) {
        rosRanges[i] = rosRange(ranges[i]);
    }
    out.intensities = cdr.f32SequenceSpace(intensityCount);
    const uint8_t *intensities = scan.intensities.data();
    // Fetched anew, as making room for the intensities may have moved the buffer and left
    // rosRanges dangling.
    float *rosIntensities = reinterpret_cast<float *>(cdr.data() + out.intensities);
    for (uint32_t i = 0; i < intensityCount; ++i) {
        rosIntensities[i] = intensities[i];
    }
    out.stamp = stamp;
    out.rangeCount = rangeCount;
    out.intensityCount = intensityCount;
    out.bytes = cdr.take();
}

}  // namespace ros2msg
