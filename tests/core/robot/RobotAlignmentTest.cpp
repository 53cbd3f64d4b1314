#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/robot/FileReplacement.h"
#include "core/robot/RobotAlignment.h"

namespace fs = std::filesystem;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

const char *const kRobot =
    "scanners:\n"
    "  - match: front   # the bumper\n"
    "    frame_id: front_laser\n"
    "    pose: {x: 0.3, y: 0.2, z: 0.1, yaw: 45}\n"
    "  - match: rear\n"
    "    frame_id: rear_laser\n"
    "    pose:\n"
    "      x: -0.3\n"
    "      roll: 180   # upside down\n";

robot::Pose pose(double x, double y, double z, double rollDegrees, double yawDegrees) {
    robot::Pose p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.roll = rollDegrees * kDeg;
    p.yaw = yawDegrees * kDeg;
    return p;
}

std::string writeRobot() {
    const fs::path path = fs::path(::testing::TempDir()) / "alignment-robot.yaml";
    std::ofstream(path, std::ios::binary) << kRobot;
    return path.string();
}

}  // namespace

// Select, nudge, drag, save, undo, save: the file takes exactly the new values, and after the
// undos the original ones again.
TEST(RobotAlignment, NudgesAndDragsSaveAndUndoBack) {
    const std::string path = writeRobot();
    robot::RobotAlignment alignment(
        path, {{0, "front", pose(0.3, 0.2, 0.1, 0, 45)}, {1, "rear", pose(-0.3, 0, 0, 180, 0)}});
    EXPECT_EQ(alignment.scanners(), (std::vector<std::string>{"front", "rear"}));
    EXPECT_FALSE(alignment.nudge(robot::PoseStep::NudgeX, robot::NudgeSize::Normal, 1));

    alignment.select("front");
    for (int i = 0; i < 3; ++i) {
        alignment.nudge(robot::PoseStep::NudgeX, robot::NudgeSize::Normal, 1);
    }
    alignment.nudge(robot::PoseStep::NudgeYaw, robot::NudgeSize::Coarse, -1);
    robot::Pose dragged = alignment.pose("rear");
    for (double y : {0.01, 0.02, 0.05}) {
        dragged.y = y;
        alignment.drag("rear", dragged);
    }
    alignment.dragEnded();
    EXPECT_EQ(alignment.selected(), "rear");
    EXPECT_EQ(alignment.unsaved(), (std::vector<std::string>{"front", "rear"}));
    EXPECT_DOUBLE_EQ(alignment.pose("rear").roll, 180 * kDeg);  // what is not aligned stays

    EXPECT_TRUE(alignment.save());
    EXPECT_EQ(robot::readWholeFile(path),
              "scanners:\n"
              "  - match: front   # the bumper\n"
              "    frame_id: front_laser\n"
              "    pose: {x: 0.33, y: 0.2, z: 0.1, yaw: 40}\n"
              "  - match: rear\n"
              "    frame_id: rear_laser\n"
              "    pose:\n"
              "      x: -0.3\n"
              "      roll: 180   # upside down\n"
              "      y: 0.05\n");
    EXPECT_TRUE(alignment.unsaved().empty());

    EXPECT_EQ(alignment.undo(), "rear");   // the drag, one step
    EXPECT_EQ(alignment.undo(), "front");  // the turn
    EXPECT_EQ(alignment.undo(), "front");  // the three nudges along x, one step
    EXPECT_FALSE(alignment.undo());
    EXPECT_DOUBLE_EQ(alignment.pose("front").x, 0.3);
    EXPECT_TRUE(alignment.save());
    // Every pose back where it was: the file as it was, the added y gone again.
    EXPECT_EQ(robot::readWholeFile(path), kRobot);
    EXPECT_FALSE(alignment.save());
    EXPECT_EQ(alignment.redo(), "front");
    EXPECT_EQ(alignment.unsaved(), std::vector<std::string>{"front"});
    fs::remove(path);
}

TEST(RobotAlignment, ScannersAreTheFilesByTheirPlace) {
    const std::string path = writeRobot();
    EXPECT_THROW(robot::RobotAlignment(path, {{2, "side", robot::Pose{}}}), robot::PoseFileError);
    EXPECT_THROW(robot::RobotAlignment(path, {{0, "a", robot::Pose{}}, {1, "a", robot::Pose{}}}),
                 robot::PoseFileError);
    // Called by another name than its match: its pose still goes to its own entry.
    robot::RobotAlignment alignment(path, {{1, "rear_laser", pose(-0.3, 0, 0, 180, 0)}});
    EXPECT_THROW(alignment.select("front"), robot::PoseFileError);  // not being aligned
    alignment.select("rear_laser");
    alignment.nudge(robot::PoseStep::NudgeY, robot::NudgeSize::Fine, -2);
    EXPECT_TRUE(alignment.save());
    std::string expected = kRobot;
    expected += "      y: -0.002\n";
    EXPECT_EQ(robot::readWholeFile(path), expected);
    fs::remove(path);
}

// Someone edits the file while it is aligned: Save refuses, and saving into the file as it is
// now keeps their edit, writes the moved scanner's pose and takes the others' from the file.
TEST(RobotAlignment, SavesIntoAFileChangedMeanwhileOnlyWhenAsked) {
    const std::string path = writeRobot();
    robot::RobotAlignment alignment(
        path, {{0, "front", pose(0.3, 0.2, 0.1, 0, 45)}, {1, "rear", pose(-0.3, 0, 0, 180, 0)}});
    alignment.select("rear");
    alignment.nudge(robot::PoseStep::NudgeYaw, robot::NudgeSize::Normal, 2);

    std::string edited = kRobot;
    edited.replace(edited.find("x: 0.3,"), 7, "x: 0.32,");
    edited = "# retaped the front scanner\n" + edited;
    std::ofstream(path, std::ios::binary) << edited;
    EXPECT_THROW(alignment.save(), robot::PoseFileChanged);
    EXPECT_EQ(robot::readWholeFile(path), edited);

    EXPECT_EQ(alignment.saveIntoChangedFile(), std::vector<std::string>{"front"});
    EXPECT_DOUBLE_EQ(alignment.pose("front").x, 0.32);
    EXPECT_DOUBLE_EQ(alignment.pose("front").z, 0.1);
    EXPECT_TRUE(alignment.unsaved().empty());
    EXPECT_EQ(robot::readWholeFile(path), edited + "      yaw: 1\n");  // the rear's block ends it

    // A file whose scanners moved about is not the robot aligned any more.
    std::ofstream(path, std::ios::binary)
        << "scanners:\n  - match: rear\n    frame_id: r\n  - match: front\n    frame_id: f\n";
    alignment.nudge(robot::PoseStep::NudgeYaw, robot::NudgeSize::Normal, 1);
    EXPECT_THROW(alignment.saveIntoChangedFile(), robot::PoseFileError);
    fs::remove(path);
}
