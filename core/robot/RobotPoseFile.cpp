#include "core/robot/RobotPoseFile.h"

#include <utility>

#include "core/robot/FileReplacement.h"

namespace robot {

RobotPoseFile::RobotPoseFile(std::string path)
    : path_(std::move(path)),
      read_([this] {
          try {
              return RobotPoseText(readWholeFile(path_));
          } catch (const PoseFileError &e) {
              throw PoseFileError(path_ + ": " + e.what());
          }
      }()),
      onDisk_(read_.text()) {}

bool RobotPoseFile::save(const std::map<std::string, Pose> &poses) {
    if (readWholeFile(path_) != onDisk_) {
        throw PoseFileChanged(path_ + " changed on the disk since it was read; not overwritten");
    }
    std::string updated;
    try {
        updated = read_.withPoses(poses);
    } catch (const PoseFileError &e) {
        throw PoseFileError(path_ + ": " + e.what());
    }
    if (updated == onDisk_) {
        return false;
    }
    // The new text must read back as these poses before it replaces the file.
    const RobotPoseText next = [&] {
        try {
            return RobotPoseText(updated);
        } catch (const PoseFileError &e) {
            throw PoseFileError(path_ + ": the poses would not read back (" + e.what() +
                                "); not written");
        }
    }();
    for (const auto &[match, pose] : poses) {
        const RobotPoseText::FileValues v = next.values(match);
        if (RobotPoseText::number(v.x) != RobotPoseText::number(pose.x) ||
            RobotPoseText::number(v.y) != RobotPoseText::number(pose.y) ||
            RobotPoseText::number(v.yawDegrees) !=
                RobotPoseText::number(RobotPoseText::degrees(pose.yaw))) {
            throw PoseFileError(path_ + ": the pose of \"" + match +
                                "\" would not read back as written; not written");
        }
    }
    replaceFile(path_, updated);
    onDisk_ = std::move(updated);
    return true;
}

}  // namespace robot
