#include <gtest/gtest.h>

#include "core/robot/PoseHistory.h"
#include "core/robot/PoseNudge.h"

namespace {

using robot::NudgeSize;
using robot::Pose;
using robot::PoseStep;

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Applies a nudge to `pose` and records it, as the window does for one key press.
void nudge(robot::PoseHistory &history, const char *scanner, Pose &pose, PoseStep axis, int count,
           NudgeSize size = NudgeSize::Normal) {
    const Pose before = pose;
    pose = robot::nudged(pose, axis, size, count);
    history.record(scanner, before, pose, axis);
}

}  // namespace

TEST(PoseHistory, KeyNudgesAlongOneAxisAreOneStepAndUndoRestores) {
    robot::PoseHistory history;
    const Pose start{"base_link", 0.35, 0.25, 0.15, 0, 0, 45 * kDeg};
    Pose front = start;
    for (int i = 0; i < 5; ++i) {
        nudge(history, "front", front, PoseStep::NudgeX, +1);
    }
    EXPECT_EQ(history.steps(), 1u);
    EXPECT_NEAR(front.x, 0.40, 1e-12);
    nudge(history, "front", front, PoseStep::NudgeYaw, -1, NudgeSize::Coarse);
    EXPECT_NEAR(front.yaw, 40 * kDeg, 1e-12);
    Pose dragged = front;
    dragged.y = 1;
    history.record("front", front, dragged, PoseStep::Drag);
    front = dragged;
    nudge(history, "front", front, PoseStep::NudgeX, +1);  // a new step after the drag
    EXPECT_EQ(history.steps(), 4u);

    const double xy[][2] = {
        {0.40, 1}, {0.40, 0.25}, {0.40, 0.25}, {0.35, 0.25}};  // after each undo
    for (const auto &x : xy) {
        const auto undone = history.undo();
        ASSERT_TRUE(undone);
        front = undone->before;
        EXPECT_NEAR(front.x, x[0], 1e-12);
        EXPECT_NEAR(front.y, x[1], 1e-12);
    }
    EXPECT_FALSE(history.undo());
    EXPECT_TRUE(robot::samePose(front, start));  // exactly, so a save writes the file's values

    const auto again = history.redo();
    ASSERT_TRUE(again);
    EXPECT_NEAR(again->after.x, 0.40, 1e-12);
    front = again->after;
    // A new change after an undo forgets what was undone; it starts a step of its own.
    nudge(history, "front", front, PoseStep::NudgeX, +1);
    EXPECT_EQ(history.steps(), 2u);
    EXPECT_FALSE(history.canRedo());
}

TEST(PoseHistory, StepsBelongToOneScannerAndOneKind) {
    robot::PoseHistory history;
    Pose a, b;
    nudge(history, "a", a, PoseStep::NudgeX, +1);
    nudge(history, "b", b, PoseStep::NudgeX, +1);  // another scanner
    nudge(history, "b", b, PoseStep::NudgeY, +1);  // another axis
    history.close();
    nudge(history, "b", b, PoseStep::NudgeY, +1);  // after a save
    EXPECT_EQ(history.steps(), 4u);
    // Nudges that come back to where their step began leave no step; no change is none.
    nudge(history, "b", b, PoseStep::NudgeYaw, +3);
    nudge(history, "b", b, PoseStep::NudgeYaw, -3);
    history.record("b", b, b, PoseStep::Drag);
    EXPECT_EQ(history.steps(), 4u);
    EXPECT_EQ(history.undo()->scanner, "b");
    EXPECT_EQ(history.undo()->scanner, "b");
    EXPECT_EQ(history.undo()->scanner, "b");
    EXPECT_EQ(history.undo()->scanner, "a");
}

TEST(PoseNudge, StepsAndYawWithinOneTurn) {
    EXPECT_DOUBLE_EQ(robot::nudgeStep(NudgeSize::Fine).metres, 0.001);
    EXPECT_DOUBLE_EQ(robot::nudgeStep(NudgeSize::Normal).metres, 0.01);
    EXPECT_DOUBLE_EQ(robot::nudgeStep(NudgeSize::Coarse).degrees, 5);
    Pose p;
    p.yaw = 178 * kDeg;
    p = robot::nudged(p, PoseStep::NudgeYaw, NudgeSize::Coarse, +1);
    EXPECT_NEAR(p.yaw, -177 * kDeg, 1e-12);
    p = robot::nudged(p, PoseStep::NudgeYaw, NudgeSize::Coarse, -1);
    EXPECT_NEAR(p.yaw, 178 * kDeg, 1e-12);
    p = robot::nudged(p, PoseStep::NudgeY, NudgeSize::Fine, -3);
    EXPECT_NEAR(p.y, -0.003, 1e-12);
    EXPECT_DOUBLE_EQ(p.x, 0);
}
