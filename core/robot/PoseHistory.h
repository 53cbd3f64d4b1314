#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/robot/Pose.h"

namespace robot {

// What moved a scanner's pose. Key nudges of one scanner along one axis, one after the other,
// are one step of the history (holding an arrow key is one move); a drag is one step by
// itself.
enum class PoseStep { Drag, NudgeX, NudgeY, NudgeYaw };

// The undo history of the scanners' poses while they are aligned: each change is a step
// (before and after), Undo gives back the pose before the newest step, Redo the step again.
// A new change after an Undo drops the steps that were undone.
class PoseHistory {
public:
    struct Change {
        std::string scanner;
        Pose before, after;
    };

    // A change that leaves the pose as it was is no step; nudges that come back to where their
    // step began take the step away.
    void record(const std::string &scanner, const Pose &before, const Pose &after, PoseStep step);

    // The next nudge starts a step of its own even when it continues the last one (after a
    // save, or when the user selects another scanner and comes back).
    void close() { open_ = false; }

    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ < steps_.size(); }
    size_t steps() const { return done_; }

    // The step undone or redone (apply `before`, or `after`), or none.
    std::optional<Change> undo();
    std::optional<Change> redo();

private:
    struct Step {
        Change change;
        PoseStep kind;
    };

    std::vector<Step> steps_;
    size_t done_ = 0;    // steps_[0, done_) are applied, the rest undone
    bool open_ = false;  // the last step may take the next nudge of its kind
};

// Whether two poses are one (every field alike).
bool samePose(const Pose &a, const Pose &b);

}  // namespace robot
