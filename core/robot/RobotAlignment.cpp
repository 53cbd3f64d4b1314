#include "core/robot/RobotAlignment.h"

#include <algorithm>
#include <utility>

namespace robot {

namespace {

// Whether the file would write the two poses alike.
bool writtenAlike(const Pose &a, const Pose &b) {
    using T = RobotPoseText;
    return T::number(a.x) == T::number(b.x) && T::number(a.y) == T::number(b.y) &&
           T::number(T::degrees(a.yaw)) == T::number(T::degrees(b.yaw));
}

}  // namespace

RobotAlignment::RobotAlignment(const std::string &path, std::map<std::string, Pose> poses)
    : file_(path), poses_(std::move(poses)) {
    for (const std::string &match : file_.text().scanners()) {
        if (poses_.count(match)) {
            order_.push_back(match);
        }
    }
    for (const auto &entry : poses_) {
        if (std::find(order_.begin(), order_.end(), entry.first) == order_.end()) {
            throw PoseFileError(path + " names no scanner \"" + entry.first + "\"");
        }
    }
    saved_ = poses_;
}

const Pose &RobotAlignment::pose(const std::string &match) const {
    const auto found = poses_.find(match);
    if (found == poses_.end()) {
        throw PoseFileError("no scanner \"" + match + "\" is being aligned");
    }
    return found->second;
}

void RobotAlignment::select(const std::string &match) {
    if (match != selected_) {
        pose(match);  // one of ours
        selected_ = match;
        history_.close();
    }
}

bool RobotAlignment::nudge(PoseStep axis, NudgeSize size, int count) {
    if (selected_.empty() || axis == PoseStep::Drag) {
        return false;
    }
    const Pose before = pose(selected_);
    setPose(selected_, nudged(before, axis, size, count));
    history_.record(selected_, before, pose(selected_), axis);
    return true;
}

void RobotAlignment::drag(const std::string &match, const Pose &to) {
    if (match != dragged_) {
        dragEnded();
        select(match);
        dragged_ = match;
        dragStart_ = pose(match);
    }
    setPose(match, to);
}

void RobotAlignment::dragEnded() {
    if (!dragged_.empty()) {
        history_.record(dragged_, dragStart_, pose(dragged_), PoseStep::Drag);
        dragged_.clear();
    }
}

std::optional<std::string> RobotAlignment::undo() {
    dragEnded();
    const auto change = history_.undo();
    if (!change) {
        return std::nullopt;
    }
    setPose(change->scanner, change->before);
    return change->scanner;
}

std::optional<std::string> RobotAlignment::redo() {
    dragEnded();
    const auto change = history_.redo();
    if (!change) {
        return std::nullopt;
    }
    setPose(change->scanner, change->after);
    return change->scanner;
}

std::vector<std::string> RobotAlignment::unsaved() const {
    std::vector<std::string> changed;
    for (const std::string &match : order_) {
        if (!writtenAlike(poses_.at(match), saved_.at(match))) {
            changed.push_back(match);
        }
    }
    return changed;
}

bool RobotAlignment::save() {
    dragEnded();
    const bool wrote = file_.save(poses_);
    saved_ = poses_;
    history_.close();
    return wrote;
}

void RobotAlignment::setPose(const std::string &match, const Pose &pose) {
    poses_[match] = pose;
}

}  // namespace robot
