#pragma once

#include <map>
#include <string>

#include "core/robot/Pose.h"
#include "core/robot/RobotPoseText.h"

namespace robot {

// A robot file on the disk whose scanners' poses are written back into it (see
// RobotPoseText: only the changed values change). It remembers the bytes it read, and never
// writes over a file that someone else changed since: that is refused, and reloading (a new
// RobotPoseFile) is the way on.
class RobotPoseFile {
public:
    // Throws PoseFileError when the file cannot be read or is no robot file.
    explicit RobotPoseFile(std::string path);

    const std::string &path() const { return path_; }
    const RobotPoseText &text() const { return text_; }

    // Writes these scanners' poses into the file, in one step (FileReplacement.h), and
    // remembers the new text. Returns false when the file already has these values (nothing
    // is written). Throws PoseFileError, leaving the file as it is, when it changed on the
    // disk since it was read or saved, names no such scanner, or cannot be written.
    bool save(const std::map<std::string, Pose> &poses);

private:
    std::string path_;
    RobotPoseText text_;
};

}  // namespace robot
