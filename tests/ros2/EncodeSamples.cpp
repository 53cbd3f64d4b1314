// Prints sample messages, one JSON object per line: the ROS type, our schema text, the message
// as ROS field names and our CDR bytes in hex; node/compare.js encodes the same message with an
// independent encoder and compares (LaserScan, DiagnosticArray, PointCloud2, TFMessage). Floats are
// printed so that they read back exactly; infinities as the strings "inf" and "-inf".

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/LaserScan.h"
#include "core/ScanAssembly.h"
#include "core/ros2/CdrEncoder.h"
#include "core/ros2/MessageDefinitions.h"
#include "core/ros2/RobotToRos.h"
#include "core/ros2/ScanToRos.h"

using namespace ros2msg;

namespace {

// Quotes, backslashes and newlines are escaped and every other byte is copied as it is, so UTF-8
// text passes unchanged. Escaping the newline is what keeps a multi-line schema text on the single
// output line its object must occupy. Texts given to it should hold no other control characters,
// which JSON strings do not allow.
std::string quoted(const std::string &text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Nine significant digits are enough to tell any two floats apart, so 0.1f is printed as
// 0.100000001 and reads back to the same bits. JSON has no literal for infinity, hence the quoted
// strings.
std::string number(float value) {
    if (std::isinf(value)) {
        return value > 0 ? "\"inf\"" : "\"-inf\"";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string floats(const std::vector<float> &values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        // The separator goes before each element except the first, so an empty vector gives "[]"
        // and no trailing comma can appear.
        out += (i ? "," : "") + number(values[i]);
    }
    return out + "]";
}

// Returns a bare member without surrounding braces, so that callers can append further members
// after a comma. The nanoseconds are a plain integer and need no zero padding: 5 ns is printed as
// 5.
std::string header(const Time &stamp, const std::string &frameId) {
    return "\"header\":{\"stamp\":{\"sec\":" + std::to_string(stamp.sec) +
           ",\"nanosec\":" + std::to_string(stamp.nanosec) + "},\"frame_id\":" + quoted(frameId) +
           "}";
}

std::string hex(const std::vector<uint8_t> &bytes) {
    std::string out;
    char pair[3];
    for (const uint8_t b : bytes) {
        // The width of two keeps leading zeros, so byte 7 becomes "07" and every byte takes
        // exactly two digits. The buffer has room for these and the terminator.
        std::snprintf(pair, sizeof pair, "%02x", b);
        out += pair;
    }
    return out;
}

// The braces around the message are added here, so callers pass only its members. The type and
// definition are quoted here too, while the message must already be valid JSON text.
void print(const char *type, const char *definition, const std::string &message,
           const std::vector<uint8_t> &cdr) {
    std::printf("{\"type\":%s,\"definition\":%s,\"message\":{%s},\"cdr\":\"%s\"}\n",
                quoted(type).c_str(), quoted(definition).c_str(), message.c_str(),
                hex(cdr).c_str());
}

// The JSON text and the CDR bytes are made from the same message object, so a mismatch in the
// comparison points at the encoding and not at differing input.
void printScan(const LaserScanMessage &m) {
    const std::string fields =
        header(m.stamp, m.frameId) + ",\"angle_min\":" + number(m.angleMin) +
        ",\"angle_max\":" + number(m.angleMax) +
        ",\"angle_increment\":" + number(m.angleIncrement) +
        ",\"time_increment\":" + number(m.timeIncrement) + ",\"scan_time\":" + number(m.scanTime) +
        ",\"range_min\":" + number(m.rangeMin) + ",\"range_max\":" + number(m.rangeMax) +
        ",\"ranges\":" + floats(m.ranges) + ",\"intensities\":" + floats(m.intensities);
    print(kLaserScanName, kLaserScanDefinition, fields, encodeLaserScan(m));
}

void printDiagnostics(const DiagnosticArrayMessage &m) {
    std::string status = "[";
    for (size_t i = 0; i < m.status.size(); ++i) {
        const DiagnosticStatus &s = m.status[i];
        std::string values = "[";
        for (size_t j = 0; j < s.values.size(); ++j) {
            // The separator is wrapped in a std::string because both operands of the first plus
            // would otherwise be character pointers, which cannot be added.
            values += std::string(j ? "," : "") + "{\"key\":" + quoted(s.values[j].key) +
                      ",\"value\":" + quoted(s.values[j].value) + "}";
        }
        status += std::string(i ? "," : "") + "{\"level\":" + std::to_string(s.level) +
                  ",\"name\":" + quoted(s.name) + ",\"message\":" + quoted(s.message) +
                  ",\"hardware_id\":" + quoted(s.hardwareId) + ",\"values\":" + values + "]}";
    }
    print(kDiagnosticArrayName, kDiagnosticArrayDefinition,
          header(m.stamp, m.frameId) + ",\"status\":" + status + "]", encodeDiagnosticArray(m));
}

// A double needs 17 significant digits to read back exactly, against nine for a float. Infinities
// get no special form here, so the values must be finite.
std::string real(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

void printCloud(const PointCloud2Message &m) {
    std::string fields = "[", data = "[";
    for (size_t i = 0; i < m.fields.size(); ++i) {
        const PointField &f = m.fields[i];
        fields += std::string(i ? "," : "") + "{\"name\":" + quoted(f.name) +
                  ",\"offset\":" + std::to_string(f.offset) +
                  ",\"datatype\":" + std::to_string(f.datatype) +
                  ",\"count\":" + std::to_string(f.count) + "}";
    }
    for (size_t i = 0; i < m.data.size(); ++i) {
        // Each byte is written as a decimal number, so the payload is a JSON array of integers
        // from 0 to 255.
        data += (i ? "," : "") + std::to_string(m.data[i]);
    }
    print(kPointCloud2Name, kPointCloud2Definition,
          header(m.stamp, m.frameId) + ",\"height\":" + std::to_string(m.height) +
              ",\"width\":" + std::to_string(m.width) + ",\"fields\":" + fields +
              "],\"is_bigendian\":" + (m.isBigendian ? "true" : "false") + ",\"point_step\":" +
              std::to_string(m.pointStep) + ",\"row_step\":" + std::to_string(m.rowStep) +
              ",\"data\":" + data + "],\"is_dense\":" + (m.isDense ? "true" : "false"),
          encodePointCloud2(m));
}

// The message has no header of its own; each transform carries one, so the header text is placed
// inside every array element.
void printTf(const TfMessage &m) {
    std::string transforms = "[";
    for (size_t i = 0; i < m.transforms.size(); ++i) {
        const TransformStamped &t = m.transforms[i];
        transforms += std::string(i ? "," : "") + "{" + header(t.stamp, t.frameId) +
                      ",\"child_frame_id\":" + quoted(t.childFrameId) +
                      ",\"transform\":{\"translation\":{\"x\":" + real(t.x) +
                      ",\"y\":" + real(t.y) + ",\"z\":" + real(t.z) +
                      "},\"rotation\":{\"x\":" + real(t.qx) + ",\"y\":" + real(t.qy) +
                      ",\"z\":" + real(t.qz) + ",\"w\":" + real(t.qw) + "}}}";
    }
    print(kTfMessageName, kTfMessageDefinition, "\"transforms\":" + transforms + "]",
          encodeTfMessage(m));
}

}  // namespace

int main() {
    // A newer-family scan with no-return and beyond-range samples and intensities.
    LaserScan scan{};
    scan_assembly::setSweep(scan);
    for (int i = 0; i < 1536; ++i) {
        // The test for 97 comes first, so sample 0, which is divisible by both numbers, is a zero
        // and not an infinity. Other samples grow with the index: i = 100 gives 700 * 0.002 = 1.4.
        scan.ranges.push_back(i % 97 == 0   ? 0.0f
                              : i % 89 == 0 ? std::numeric_limits<float>::infinity()
                                            : 0.002f * static_cast<float>(i * 7 % 15000));
        // The cast keeps the low eight bits, so the values wrap and cover the byte range: i = 19
        // gives 247 and i = 20 gives 260 - 256 = 4.
        scan.intensities.push_back(static_cast<uint8_t>(i * 13));
    }
    printScan(toRosLaserScan(scan, Tavi, 1.0 / 30, {1765800000, 123456789}, "base_laser"));

    // An older-family scan: no intensities, an odd frame id length.
    scan.ranges.resize(24 * 60);
    // The resize above cuts the 1536 ranges to 1440 and keeps their values. The intensities have
    // to be emptied as well, or 1536 of them would remain beside 1440 ranges.
    scan.intensities.clear();
    printScan(toRosLaserScan(scan, Legacy, 0.1, {1765800001, 999999999}, "laser_a"));

    DiagnosticArrayMessage diagnostics;
    diagnostics.stamp = {1765800002, 5};
    diagnostics.status.push_back({DiagnosticStatus::kOk,
                                  "quillon: TAVI Simulator",
                                  "streaming",
                                  "SIM-000001",
                                  {{"model", "TAVI-S1"}, {"scan rate", "30.0"}, {"x", ""}}});
    // The empty value list and, above, the empty value string exercise zero-length members in the
    // middle of a message, where the following data must still be aligned.
    diagnostics.status.push_back(
        {DiagnosticStatus::kStale, "quillon: ORVA-20C", "gone", "ORVA20C-SIM-000001", {}});
    printDiagnostics(diagnostics);
    // A default message covers the case with no status entries at all.
    printDiagnostics(DiagnosticArrayMessage{});

    // The robot's messages: a merged cloud of three points, and mounting poses whose frame
    // names of odd lengths put the float64 values on padded offsets.
    robot::MergedScan merged;
    merged.stampNs = 1765800003000000007;
    merged.points = {{1.5f, -2.25f, 0.125f, 200.0f, 1765800003000000007},
                     {-3.0f, 0.5f, 0.0f, 0.0f, 1765800003010000007},
                     {0.1f, 0.2f, 0.3f, 17.0f, 1765800003020000000}};
    printCloud(toRosPointCloud(merged, "base_link"));
    // A cloud without points checks that the field descriptions and sizes are still encoded
    // correctly when no point data follows.
    printCloud(toRosPointCloud(robot::MergedScan{}, "odd"));
    const robot::Pose front{"base_link", 0.35, 0.25, 0.15, 0.0, 0.0, 1.5707963267948966};
    const robot::Pose rear{"base", -0.35, -0.25, 0.2, 3.141592653589793, 0.03, -2.4};
    printTf(toTfStatic({{"front_laser", front}, {"r", rear}}, {1765800004, 42}));
    return 0;
}
