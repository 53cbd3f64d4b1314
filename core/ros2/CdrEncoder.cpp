/*
 * Writes each message's fields in the order of its .msg definition. CDR carries no field names or
 * tags, so that order is all a reader has to go by, and CdrWriter adds the padding.
 */
#include "core/ros2/CdrEncoder.h"

#include "core/ros2/CdrWriter.h"

namespace ros2msg {

namespace {
void writeHeader(CdrWriter &out, const Time &stamp, const std::string &frameId) {
    out.i32(stamp.sec);
    out.u32(stamp.nanosec);
    out.string(frameId);
}
}  // namespace

std::vector<uint8_t> encodeLaserScan(const LaserScanMessage &m) {
    // The 64 covers stamp, string length and padding, seven floats and two counts. A frame of
    // "laser" and 1000 ranges reserves 4069 bytes, which avoids regrowth.
    CdrWriter out(64 + m.frameId.size() + 4 * (m.ranges.size() + m.intensities.size()));
    writeHeader(out, m.stamp, m.frameId);
    out.f32(m.angleMin);
    out.f32(m.angleMax);
    out.f32(m.angleIncrement);
    out.f32(m.timeIncrement);
    out.f32(m.scanTime);
    out.f32(m.rangeMin);
    out.f32(m.rangeMax);
    out.f32Sequence(m.ranges);
    out.f32Sequence(m.intensities);
    return out.take();
}

std::vector<uint8_t> encodeDiagnosticArray(const DiagnosticArrayMessage &m) {
    CdrWriter out(256);
    writeHeader(out, m.stamp, m.frameId);
    // Nested structures follow their count directly, with no length of their own.
    out.u32(static_cast<uint32_t>(m.status.size()));
    for (const DiagnosticStatus &s : m.status) {
        out.u8(s.level);
        out.string(s.name);
        out.string(s.message);
        out.string(s.hardwareId);
        out.u32(static_cast<uint32_t>(s.values.size()));
        for (const KeyValue &v : s.values) {
            out.string(v.key);
            out.string(v.value);
        }
    }
    return out.take();
}

}  // namespace ros2msg
