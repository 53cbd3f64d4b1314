// Prints sample messages, one JSON object per line: the ROS type, our schema text, the message
// as ROS field names and our CDR bytes in hex; node/compare.js encodes the same message with an
// independent encoder and compares. Floats are printed so that they read back exactly;
// infinities as the strings "inf" and "-inf".

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/LaserScan.h"
#include "core/ScanAssembly.h"
#include "core/ros2/CdrEncoder.h"
#include "core/ros2/MessageDefinitions.h"
#include "core/ros2/ScanToRos.h"

using namespace ros2msg;

namespace {

// Escapes the double quote, the backslash and the newline. Schema text has many lines, and turning
// each newline into the two characters \n is what keeps an object on a single output line. Other
// characters pass through unchanged, so the text must hold no further control characters, such as
// tabs, for the result to be valid JSON.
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

// JSON has no literal for infinity, hence the strings. Nine significant digits are enough to tell
// any two 32-bit floats apart: 0.1f prints as 0.100000001. NaN has no case here, so callers must
// not pass one.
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
        out += (i ? "," : "") + number(values[i]);
    }
    return out + "]";
}

// Gives a bare member without enclosing braces; print() puts the braces around the joined members.
std::string header(const Time &stamp, const std::string &frameId) {
    return "\"header\":{\"stamp\":{\"sec\":" + std::to_string(stamp.sec) +
           ",\"nanosec\":" + std::to_string(stamp.nanosec) + "},\"frame_id\":" + quoted(frameId) +
           "}";
}

// Two digits per byte with leading zeros, so 5 becomes 05; the third char of the buffer is for the
// terminating zero.
std::string hex(const std::vector<uint8_t> &bytes) {
    std::string out;
    char pair[3];
    for (const uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        out += pair;
    }
    return out;
}

// The type and definition are quoted here, but the message must arrive as finished JSON members,
// already escaped.
void print(const char *type, const char *definition, const std::string &message,
           const std::vector<uint8_t> &cdr) {
    std::printf("{\"type\":%s,\"definition\":%s,\"message\":{%s},\"cdr\":\"%s\"}\n",
                quoted(type).c_str(), quoted(definition).c_str(), message.c_str(),
                hex(cdr).c_str());
}

// The JSON members and the CDR bytes come from the same message object, so the two forms in a line
// describe identical values.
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
            // The std::string wrapper is needed because two plain literals cannot be joined with
            // +.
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

}  // namespace

int main() {
    // A newer-family scan with no-return and beyond-range samples and intensities.
    LaserScan scan{};
    scan_assembly::setSweep(scan);
    // The test for 97 comes first, so ray 0, which both divisors match, is a no-return sample. Ray
    // 89 is infinite, ray 1 is 0.014. Intensities wrap at 256: ray 20 gives 260, stored as 4.
    for (int i = 0; i < 1536; ++i) {
        scan.ranges.push_back(i % 97 == 0   ? 0.0f
                              : i % 89 == 0 ? std::numeric_limits<float>::infinity()
                                            : 0.002f * static_cast<float>(i * 7 % 15000));
        scan.intensities.push_back(static_cast<uint8_t>(i * 13));
    }
    printScan(toRosLaserScan(scan, Tavi, 1.0 / 30, {1765800000, 123456789}, "base_laser"));

    // An older-family scan: no intensities, an odd frame id length.
    scan.ranges.resize(24 * 60);
    // The ranges have just been cut from 1536 to 1440 samples; emptying the intensities gives the
    // message an empty array there.
    scan.intensities.clear();
    // With its zero byte "laser_a" fills 8 bytes and needs no padding, while "base_laser" above
    // fills 11 and needs one. The nanoseconds are the largest value below a full second.
    printScan(toRosLaserScan(scan, Legacy, 0.1, {1765800001, 999999999}, "laser_a"));

    DiagnosticArrayMessage diagnostics;
    diagnostics.stamp = {1765800002, 5};
    diagnostics.status.push_back({DiagnosticStatus::kOk,
                                  "quillon: TAVI Simulator",
                                  "streaming",
                                  "SIM-000001",
                                  {{"model", "TAVI-S1"}, {"scan rate", "30.0"}, {"x", ""}}});
    diagnostics.status.push_back(
        {DiagnosticStatus::kStale, "quillon: ORVA-20C", "gone", "ORVA20C-SIM-000001", {}});
    printDiagnostics(diagnostics);
    // A default message covers the empty frame id and the empty status array.
    printDiagnostics(DiagnosticArrayMessage{});
    return 0;
}
