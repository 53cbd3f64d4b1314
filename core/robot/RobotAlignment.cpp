/*
 * Holds the working poses by scanner name next to a copy from the last save, and compares the two
 * to tell what is unsaved. Nudges, drags, undo and redo all write through setPose; nudges and
 * finished drags are also recorded in the history. A drag stays open over many calls, so undo,
 * redo and both saves end it first. The file knows scanners by match, not name, so saving
 * translates through matches_.
 */
#include "core/robot/RobotAlignment.h"

#include <algorithm>
#include <utility>

namespace robot {

namespace {

// Whether the file would write the two poses alike.
bool writtenAlike(const Pose &a, const Pose &b) {
    using T = RobotPoseText;
    // Compared as text, so a move too small to change the written digits does not count. Only x, y
    // and yaw take part.
    return T::number(a.x) == T::number(b.x) && T::number(a.y) == T::number(b.y) &&
           T::number(T::degrees(a.yaw)) == T::number(T::degrees(b.yaw));
}

}  // namespace

RobotAlignment::RobotAlignment(const std::string &path, const std::vector<Scanner> &scanners)
    : file_(path) {
    const std::vector<std::string> matches = file_.text().scanners();
    for (const Scanner &s : scanners) {
        if (s.index >= matches.size()) {
            // Indices count from 0 and the message from 1: index 2 in a file of two reads "has no
            // scanner 3 (it lists 2)".
            throw PoseFileError(path + " has no scanner " + std::to_string(s.index + 1) +
                                " (it lists " + std::to_string(matches.size()) + ")");
        }
        if (!poses_.emplace(s.name, s.pose).second) {
            throw PoseFileError("two scanners are called \"" + s.name + "\"");
        }
        order_.push_back(s.name);
        matches_[s.name] = matches[s.index];
        indices_[s.name] = s.index;
    }
    // The baseline is the poses handed in, so nothing is unsaved at the start.
    saved_ = poses_;
}

const Pose &RobotAlignment::pose(const std::string &name) const {
    const auto found = poses_.find(name);
    if (found == poses_.end()) {
        throw PoseFileError("no scanner \"" + name + "\" is being aligned");
    }
    return found->second;
}

void RobotAlignment::select(const std::string &name) {
    if (name != selected_) {
        if (!name.empty()) {
            // Called only for its throw, before selected_ changes, so an unknown name leaves the
            // selection as it was.
            pose(name);  // one of ours
        }
        selected_ = name;
        history_.close();
    }
}

bool RobotAlignment::nudge(PoseStep axis, NudgeSize size, int count) {
    if (selected_.empty() || axis == PoseStep::Drag) {
        return false;
    }
    // A copy, since pose() returns a reference into the map that setPose overwrites.
    const Pose before = pose(selected_);
    setPose(selected_, nudged(before, axis, size, count));
    history_.record(selected_, before, pose(selected_), axis);
    return true;
}

void RobotAlignment::drag(const std::string &name, const Pose &to) {
    if (name != dragged_) {
        dragEnded();
        select(name);
        dragged_ = name;
        // Taken before the first setPose, so the history gets the pose from before the whole drag.
        dragStart_ = pose(name);
    }
    setPose(name, to);
}

void RobotAlignment::dragEnded() {
    if (!dragged_.empty()) {
        history_.record(dragged_, dragStart_, pose(dragged_), PoseStep::Drag);
        // Clearing the name makes a second call do nothing.
        dragged_.clear();
    }
}

std::optional<std::string> RobotAlignment::undo() {
    // A drag still in progress becomes a finished step first, so it is the one undone.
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
    for (const std::string &name : order_) {
        if (!writtenAlike(poses_.at(name), saved_.at(name))) {
            changed.push_back(name);
        }
    }
    return changed;
}

bool RobotAlignment::save() {
    dragEnded();
    std::map<std::string, Pose> byMatch;
    for (const auto &entry : poses_) {
        byMatch[matches_.at(entry.first)] = entry.second;
    }
    const bool wrote = file_.save(byMatch);
    // Reached only when the file's save did not throw; after a failure the poses still count as
    // unsaved.
    saved_ = poses_;
    history_.close();
    return wrote;
}

std::vector<std::string> RobotAlignment::saveIntoChangedFile() {
    dragEnded();
    RobotPoseFile current(file_.path());
    const std::vector<std::string> matches = current.text().scanners();
    for (const std::string &name : order_) {
        const size_t index = indices_.at(name);
        // Both place and match must agree: two scanners that swapped places in the file are
        // refused.
        if (index >= matches.size() || matches[index] != matches_.at(name)) {
            throw PoseFileError(path() + ": its scanners are no longer those aligned (\"" +
                                matches_.at(name) + "\" is not where it was); not written");
        }
    }
    const std::vector<std::string> moved = unsaved();
    std::vector<std::string> refreshed;
    for (const std::string &name : order_) {
        if (std::find(moved.begin(), moved.end(), name) != moved.end()) {
            continue;
        }
        // save() writes every pose, so scanners not moved here must first take the file's values,
        // or the other person's edits would be overwritten. z, roll, pitch and parent stay as they
        // are.
        const RobotPoseText::FileValues v = current.text().values(matches_.at(name));
        Pose fromFile = poses_.at(name);
        fromFile.x = v.x;
        fromFile.y = v.y;
        fromFile.yaw = RobotPoseText::radians(v.yawDegrees);
        if (!writtenAlike(poses_.at(name), fromFile)) {
            poses_[name] = saved_[name] = fromFile;
            refreshed.push_back(name);
        }
    }
    // save() must work on the freshly read file; the old one would be refused again as changed on
    // the disk.
    file_ = std::move(current);
    save();
    return refreshed;
}

void RobotAlignment::setPose(const std::string &name, const Pose &pose) {
    poses_[name] = pose;
}

}  // namespace robot
