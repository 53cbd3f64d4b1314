/*
 * Keeps the text of a robot file as first read and as last known on the disk, and saves poses
 * through a chain of checks. The disk must still hold the known text, the new text must parse and
 * give the same poses, and the `publish` loader must accept it. A failed check throws, with the
 * path put into the message.
 */
#include "core/robot/RobotPoseFile.h"

#include <utility>

#include "core/robot/FileReplacement.h"
#include "core/robot/PublishFile.h"

namespace robot {

// The members are initialised in declaration order: the lambda needs path_, and onDisk_ copies the
// text from read_.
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
        // Built from read_, not onDisk_: a scanner saved earlier but left out of this call goes
        // back to its pose as read.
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
        // Compared as written, since rounding is expected: 0.1234567 is stored as 0.123457 and
        // would differ as a double.
        if (RobotPoseText::number(v.x) != RobotPoseText::number(pose.x) ||
            RobotPoseText::number(v.y) != RobotPoseText::number(pose.y) ||
            RobotPoseText::number(v.yawDegrees) !=
                RobotPoseText::number(RobotPoseText::degrees(pose.yaw))) {
            throw PoseFileError(path_ + ": the pose of \"" + match +
                                "\" would not read back as written; not written");
        }
    }
    // And `publish` must still take the file (a pose added where none was needs a frame of its
    // own, for one).
    replaceFile(path_, updated, [this](const std::string &written) {
        try {
            PublishFile::load(written);
        } catch (const PublishFile::Error &e) {
            std::string why = e.what();
            if (why.compare(0, written.size(), written) == 0) {
                why.replace(0, written.size(), path_);
            }
            throw PoseFileError("the poses would make a file that publish refuses (" + why +
                                "); not written");
        }
    });
    // Reached only when replaceFile returns; after a throw the next save still compares with the
    // old text.
    onDisk_ = std::move(updated);
    return true;
}

}  // namespace robot
