/*
 * Keeps pose changes in one list, with done_ as the border between applied and undone steps. undo
 * and redo move that border and hand back the change for the caller to apply; record first cuts
 * off the undone steps, then extends the last step or adds one.
 */
#include "core/robot/PoseHistory.h"

namespace robot {

bool samePose(const Pose &a, const Pose &b) {
    return a.parent == b.parent && a.x == b.x && a.y == b.y && a.z == b.z && a.roll == b.roll &&
           a.pitch == b.pitch && a.yaw == b.yaw;
}

void PoseHistory::record(const std::string &scanner, const Pose &before, const Pose &after,
                         PoseStep step) {
    if (samePose(before, after)) {
        return;
    }
    steps_.resize(done_);
    // A nudge joins the last step only when kind and scanner match and it starts from the pose
    // where that step ended. Moves from x = 0 to 0.01 and on to 0.02 become one step from 0 to
    // 0.02.
    const bool continues = open_ && step != PoseStep::Drag && !steps_.empty() &&
                           steps_.back().kind == step && steps_.back().change.scanner == scanner &&
                           samePose(steps_.back().change.after, before);
    if (continues) {
        steps_.back().change.after = after;
        if (samePose(steps_.back().change.before, after)) {
            steps_.pop_back();
            // The step that is last now is an older one, which the next nudge must not join.
            open_ = false;
        }
    } else {
        steps_.push_back({{scanner, before, after}, step});
        open_ = step != PoseStep::Drag;
    }
    done_ = steps_.size();
}

std::optional<PoseHistory::Change> PoseHistory::undo() {
    open_ = false;
    if (!canUndo()) {
        return std::nullopt;
    }
    return steps_[--done_].change;
}

std::optional<PoseHistory::Change> PoseHistory::redo() {
    open_ = false;
    if (!canRedo()) {
        return std::nullopt;
    }
    return steps_[done_++].change;
}

}  // namespace robot
