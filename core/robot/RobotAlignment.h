#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/robot/Pose.h"
#include "core/robot/PoseHistory.h"
#include "core/robot/PoseNudge.h"
#include "core/robot/RobotPoseFile.h"

namespace robot {

// Aligning a robot's scanners by eye, without the window: the poses as they are being moved,
// the scanner selected, the undo history, and Save into the robot file. The window shows what
// this holds and hands it the keys and drags.
class RobotAlignment {
public:
    // A scanner to align: the `index`-th of the file's `scanners:` (the `publish` config's
    // order), called `name` here and in the window, at the pose the robot was opened with.
    struct Scanner {
        size_t index;
        std::string name;
        Pose pose;
    };

    // Throws PoseFileError when the file cannot be read, has no such scanner, or two are given
    // one name.
    RobotAlignment(const std::string &path, const std::vector<Scanner> &scanners);

    const std::string &path() const { return file_.path(); }
    // The scanners' names, in the order given.
    const std::vector<std::string> &scanners() const { return order_; }
    bool has(const std::string &name) const { return poses_.count(name) != 0; }
    const Pose &pose(const std::string &name) const;

    // The scanner that nudges move; none at first or when `name` is empty. Selecting another
    // one starts a new step. Throws PoseFileError for a scanner not being aligned.
    void select(const std::string &name);
    const std::string &selected() const { return selected_; }

    // Moves the selected scanner by `count` steps; false when none is selected.
    bool nudge(PoseStep axis, NudgeSize size, int count);

    // A drag of a scanner's points: its pose follows at once, and the whole drag, from its
    // first move to dragEnded, is one step of the history. The dragged scanner is selected.
    void drag(const std::string &name, const Pose &to);
    void dragEnded();

    // The scanner whose pose Undo or Redo changed, or none when there was nothing to do.
    std::optional<std::string> undo();
    std::optional<std::string> redo();
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }

    // The scanners whose poses differ from the file's (as it was read or last saved).
    std::vector<std::string> unsaved() const;

    // Writes the poses into the file (only the changed values change). Returns false when the
    // file had them already. Throws PoseFileChanged (the file as it is) when someone changed
    // it on the disk since, and PoseFileError when it cannot be written.
    bool save();

    // Save into the file as it is now on the disk, after someone else changed it (when the
    // user agrees): it is read again, the unsaved scanners' poses are written into it and the
    // other scanners take their x, y and yaw from it. Returns those other scanners whose pose
    // changed so (to draw them anew). Throws PoseFileError when its scanners are no longer the
    // ones aligned, at their places, or it cannot be read or written.
    std::vector<std::string> saveIntoChangedFile();

private:
    void setPose(const std::string &name, const Pose &pose);

    RobotPoseFile file_;
    std::vector<std::string> order_;
    std::map<std::string, std::string> matches_;  // name -> the file's match
    std::map<std::string, size_t> indices_;       // name -> its place in the file
    std::map<std::string, Pose> poses_;
    std::map<std::string, Pose> saved_;
    PoseHistory history_;
    std::string selected_;
    std::string dragged_;
    Pose dragStart_;
};

}  // namespace robot
