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
    // file had them already. Throws PoseFileError (the file as it was) when it changed on the
    // disk since, or cannot be written.
    bool save();

private:
    void setPose(const std::string &name, const Pose &pose);

    RobotPoseFile file_;
    std::vector<std::string> order_;
    std::map<std::string, std::string> matches_;  // name -> the file's match
    std::map<std::string, Pose> poses_;
    std::map<std::string, Pose> saved_;
    PoseHistory history_;
    std::string selected_;
    std::string dragged_;
    Pose dragStart_;
};

}  // namespace robot
