/*
 * Serializes four ROS message types to CDR bytes. An encoder sizes a CdrWriter, appends the fields
 * in the order of the message's .msg definition and gives the buffer away with take(). CDR carries
 * no field names or tags, so the order and type of the calls are the format itself: a swapped or
 * missing call shifts all that follows, and nothing here would report it.
 */
#include "core/ros2/CdrEncoder.h"

#include "core/ros2/CdrWriter.h"

namespace ros2msg {

namespace {
// A nested struct has no marker of its own in CDR, so this serves both at the front of a message
// and inside a transform.
void writeHeader(CdrWriter &out, const Time &stamp, const std::string &frameId) {
    out.i32(stamp.sec);
    out.u32(stamp.nanosec);
    out.string(frameId);
}
}  // namespace

std::vector<uint8_t> encodeLaserScan(const LaserScanMessage &m) {
    // Enough for the whole message: beside the frame id and the arrays there are 8 bytes of stamp,
    // 4 of string length, the closing zero, up to 3 of padding, 28 of fixed floats and two 4-byte
    // counts, 52 in all.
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
    // A starting size only; the buffer grows with the strings.
    CdrWriter out(256);
    writeHeader(out, m.stamp, m.frameId);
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

std::vector<uint8_t> encodePointCloud2(const PointCloud2Message &m) {
    CdrWriter out(128 + m.frameId.size() + m.data.size());
    writeHeader(out, m.stamp, m.frameId);
    out.u32(m.height);
    out.u32(m.width);
    out.u32(static_cast<uint32_t>(m.fields.size()));
    for (const PointField &f : m.fields) {
        out.string(f.name);
        out.u32(f.offset);
        out.u8(f.datatype);
        out.u32(f.count);
    }
    // A bool takes one byte; the writer then pads up to the next 4-byte boundary before pointStep.
    out.u8(m.isBigendian ? 1 : 0);
    out.u32(m.pointStep);
    out.u32(m.rowStep);
    out.u8Sequence(m.data);
    out.u8(m.isDense ? 1 : 0);
    return out.take();
}

std::vector<uint8_t> encodeTfMessage(const TfMessage &m) {
    CdrWriter out(16 + 128 * m.transforms.size());
    out.u32(static_cast<uint32_t>(m.transforms.size()));
    for (const TransformStamped &t : m.transforms) {
        writeHeader(out, t.stamp, t.frameId);
        out.string(t.childFrameId);
        out.f64(t.x);
        out.f64(t.y);
        out.f64(t.z);
        // The scalar part w goes last, as in the Quaternion definition.
        out.f64(t.qx);
        out.f64(t.qy);
        out.f64(t.qz);
        out.f64(t.qw);
    }
    return out.take();
}

}  // namespace ros2msg
