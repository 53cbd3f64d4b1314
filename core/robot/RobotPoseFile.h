#pragma once

#include <map>
#include <string>

#include "core/robot/Pose.h"
#include "core/robot/RobotPoseText.h"

namespace robot {

// A robot file on the disk whose scanners' poses are written back into it (see
// RobotPoseText: only the changed values change). Every save writes the poses into the text
// as it was read, so poses brought back to where they were give back the very file read. It
// never writes over a file that someone else changed since it was read or saved: that is
// refused, and reloading (a new RobotPoseFile) is the way on.
class RobotPoseFile {
public:
    // Throws PoseFileError when the file cannot be read or is no robot file.
    explicit RobotPoseFile(std::string path);

    const std::string &path() const { return path_; }
    // The file as it was read.
    const RobotPoseText &text() const { return read_; }

    // Makes the file the text as read with these scanners' poses written in (the others keep
    // theirs as read), in one step (FileReplacement.h). Returns false when the file is so
    // already (nothing is written). Throws PoseFileChanged, leaving the file as it is, when it
    // changed on the disk since it was read or saved, and PoseFileError when it names no such
    // scanner or cannot be written.
    bool save(const std::map<std::string, Pose> &poses);

private:
    std::string path_;
    RobotPoseText read_;
    std::string onDisk_;  // what the file holds, as read or as saved last
};

}  // namespace robot
