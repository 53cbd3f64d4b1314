#pragma once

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
    // `poses` are the scanners' poses as the robot was opened with them, by `match`; the file
    // must name each. Throws PoseFileError when it does not, or cannot be read.
    RobotAlignment(const std::string &path, std::map<std::string, Pose> poses);

    const std::string &path() const { return file_.path(); }
    // The scanners, in the file's order.
    const std::vector<std::string> &scanners() const { return order_; }
    const Pose &pose(const std::string &match) const;

    // The scanner that nudges move; none at first. Selecting another one starts a new step.
    void select(const std::string &match);
    const std::string &selected() const { return selected_; }

    // Moves the selected scanner by `count` steps; false when none is selected.
    bool nudge(PoseStep axis, NudgeSize size, int count);

    // A drag of a scanner's points: its pose follows at once, and the whole drag, from its
    // first move to dragEnded, is one step of the history. The dragged scanner is selected.
    void drag(const std::string &match, const Pose &to);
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
    void setPose(const std::string &match, const Pose &pose);

    RobotPoseFile file_;
    std::vector<std::string> order_;
    std::map<std::string, Pose> poses_;
    std::map<std::string, Pose> saved_;
    PoseHistory history_;
    std::string selected_;
    std::string dragged_;
    Pose dragStart_;
};

}  // namespace robot
