#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/robot/Pose.h"

namespace robot {

// A robot file that cannot be read as one, or a pose that cannot be written into it; what()
// says why (with the line, counted from 1, where there is one).
struct PoseFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The file on the disk is no longer the one read or saved last: someone else changed it.
struct PoseFileChanged : PoseFileError {
    using PoseFileError::PoseFileError;
};

// The text of a robot file (the `publish` config: `scanners:`, each with `match:` and
// `pose: {x, y, z, roll, pitch, yaw}` in metres and degrees) and where each scanner's pose
// values stand in it. A YAML emitter would drop the comments and the author's layout, so
// new poses are written into the text itself: only the characters of the x, y and yaw values
// that changed are replaced, a value the pose lacks is added to its map (flow `{...}` or
// block), and a scanner without `pose:` gets one under its `match:` line. Everything else
// stays byte for byte.
class RobotPoseText {
public:
    // The values of one scanner's pose as the file writes them (metres, degrees); absent
    // keys count as 0, as the config reads them.
    struct FileValues {
        double x = 0, y = 0, yawDegrees = 0;
    };

    // Throws PoseFileError for text that is no YAML, or whose scanners are no list of maps
    // with a `match` each.
    explicit RobotPoseText(std::string text);

    const std::string &text() const { return text_; }

    // The `match` of every scanner in the file, as written, in the file's order (the order of
    // the `publish` config's scanners).
    std::vector<std::string> scanners() const;

    // The values the file gives a scanner, or throws PoseFileError for one it does not name.
    FileValues values(const std::string &match) const;

    // The text with these scanners' x, y and yaw (radians in the pose, degrees in the file)
    // written in, to the micrometre and the micro-degree. A value that would be written as
    // the file has it already is left alone, so an unchanged pose leaves the text unchanged.
    // Throws PoseFileError for a scanner the file does not name or a pose it cannot place (an
    // alias shared with another scanner, a value spread over lines).
    std::string withPoses(const std::map<std::string, Pose> &poses) const;

    // How a value is written: fixed, at most six decimals, no trailing zeros ("0.36", "45").
    static std::string number(double value);

    // Radians as the file writes angles.
    static double degrees(double radians) { return radians * 180.0 / 3.14159265358979323846; }
    // An angle the file writes, in radians as the config reads it.
    static double radians(double degrees) { return degrees * (3.14159265358979323846 / 180.0); }

private:
    // Where one scalar's characters stand (inside its quotes, after its tag or anchor).
    struct Value {
        bool present = false;
        size_t begin = 0, end = 0;
        size_t after = 0;  // just past the scalar, its closing quote included
        double number = 0;
    };

    struct Entry {
        std::string match;
        int line = 0;          // from 1
        std::string unusable;  // why its pose cannot be written, when it cannot
        bool hasPose = false;
        bool poseFlow = false;                   // `{...}`, else a block map
        size_t poseEmptyAt = std::string::npos;  // just past the `{` of an empty flow pose
        size_t poseLastEnd = 0;                  // just past the pose's last value
        std::string poseIndent;                  // a block pose's key column
        bool itemFlow = false;
        Value matchValue;
        std::string itemIndent;  // the column of the scanner's keys
        Value x, y, yaw;
    };

    std::string text_;
    std::vector<Entry> entries_;
};

}  // namespace robot
