/*
 * Checks robot::RobotPoseText on strings in memory, without a file. The constructor parses a robot
 * file's text and throws PoseFileError if it is not one; withPoses() then returns a new text with
 * the given poses put in, or throws if it cannot write them without side effects. values() reads a
 * scanner's x, y and yaw back in the file's units, and number() gives the short decimal form of a
 * value. The main test goes round this path: parse, write, compare the whole text, parse the
 * result and compare the poses.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "core/robot/RobotPoseText.h"
#include "tests/core/robot/PlanarPose.h"

namespace {

// values() gives yaw in degrees and a Pose holds it in radians; this brings the two together.
constexpr double kDeg = 3.14159265358979323846 / 180.0;

struct Case {
    const char *what;
    std::string before;
    // The key is the match as YAML reads it, so the entry written as match: "a" is found under a,
    // without the quotes.
    std::map<std::string, robot::Pose> poses;
    std::string after;  // the whole text expected
};

}  // namespace

// Each case gives the whole file before and after: only the values written may differ, and
// everything else (comments, spacing, quotes, line ends, the other scanners) stays as it was.
TEST(RobotPoseText, WritesOnlyTheChangedValues) {
    // A key the pose lacks is added when its value is not zero: an empty pose given (0, 0.5, 0)
    // becomes {y: 0.5}, and a block pose with just z given (0.2, 0, 10) gains x and yaw but no y.
    // A key already there takes the new value in place, as x: 0.250 becomes 0.2505 with its
    // spacing and comment kept. A difference below a micrometre is no change: 0.3500000004 leaves
    // 0.350 as it stands, trailing zero included.
    const Case cases[] = {
        {"flow poses among comments, a multi-line merge and filters",
         "# the demo robot\n"
         "merge: {frame: base_link, scan_topic: /scan, cloud_topic: /points, angle_min: -3.14159,\n"
         "        angle_max: 3.14159, angle_increment: 0.00436, period: 0.1, max_late: 0.1}\n"
         "scanners:\n"
         "  - match: tavi://192.168.10.20   # front\n"
         "    topic: /front/scan\n"
         "    frame_id: front_laser\n"
         "    pose: {parent: base_link, x: 0.35, y: 0.25, z: 0.15, roll: 0, pitch: 0, yaw: 45}\n"
         "    filters:\n"
         "      - range: {min: 0.05, max: 25}\n"
         "  - match: orva20://192.168.10.30\n"
         "    frame_id: rear_laser\n"
         "    pose: {parent: base_link, x: -0.35, y: -0.25, z: 0.15, roll: 180, pitch: 0, yaw: "
         "-135}\n",
         {{"tavi://192.168.10.20", planarPose(0.36000000000000004, 0.25, 45.5)},
          {"orva20://192.168.10.30", planarPose(-0.35, -0.25, -135)}},
         "# the demo robot\n"
         "merge: {frame: base_link, scan_topic: /scan, cloud_topic: /points, angle_min: -3.14159,\n"
         "        angle_max: 3.14159, angle_increment: 0.00436, period: 0.1, max_late: 0.1}\n"
         "scanners:\n"
         "  - match: tavi://192.168.10.20   # front\n"
         "    topic: /front/scan\n"
         "    frame_id: front_laser\n"
         "    pose: {parent: base_link, x: 0.36, y: 0.25, z: 0.15, roll: 0, pitch: 0, yaw: 45.5}\n"
         "    filters:\n"
         "      - range: {min: 0.05, max: 25}\n"
         "  - match: orva20://192.168.10.30\n"
         "    frame_id: rear_laser\n"
         "    pose: {parent: base_link, x: -0.35, y: -0.25, z: 0.15, roll: 180, pitch: 0, yaw: "
         "-135}\n"},
        {"a block pose with odd spacing, comments after values and between keys",
         "scanners:\n"
         "- match:   front\n"
         "  pose:\n"
         "      x:    0.250    # measured with a tape\n"
         "      # y was guessed\n"
         "      y: -0.1\n"
         "      yaw:   90   \n"
         "      roll: 0\n",
         {{"front", planarPose(0.2505, -0.1, -179.25)}},
         "scanners:\n"
         "- match:   front\n"
         "  pose:\n"
         "      x:    0.2505    # measured with a tape\n"
         "      # y was guessed\n"
         "      y: -0.1\n"
         "      yaw:   -179.25   \n"
         "      roll: 0\n"},
        {"quoted values keep their quotes, a tag stays",
         "scanners:\n  - match: \"a\"\n    pose: {x: \"0.3\", y: '1', yaw: !!float 2}\n",
         {{"a", planarPose(-1.5, 1.25, 3)}},
         "scanners:\n  - match: \"a\"\n    pose: {x: \"-1.5\", y: '1.25', yaw: !!float 3}\n"},
        {"values a flow pose lacks are added after its last one",
         "scanners:\n  - match: a\n    pose: {parent: odom, x: 1}  # z later\n",
         {{"a", planarPose(1, 0.5, -30)}},
         "scanners:\n  - match: a\n    pose: {parent: odom, x: 1, y: 0.5, yaw: -30}  # z later\n"},
        {"an empty flow pose",
         "scanners:\n  - match: a\n    pose: {}\n",
         {{"a", planarPose(0, 0.5, 0)}},
         "scanners:\n  - match: a\n    pose: {y: 0.5}\n"},
        {"values a block pose lacks get lines of their own at its keys' column",
         "scanners:\n  - match: a\n    pose:\n        z: 0.1   # up\n    topic: /a\n",
         {{"a", planarPose(0.2, 0, 10)}},
         "scanners:\n  - match: a\n    pose:\n        z: 0.1   # up\n        x: 0.2\n"
         "        yaw: 10\n    topic: /a\n"},
        {"a scanner without a pose gets one under its match, a commented pose stays a comment",
         "scanners:\n"
         "  - match: orva20://192.168.10.30   # rear\n"
         "    topic: /rear/scan\n"
         "    # pose: {parent: base_link, x: -0.35, y: -0.25, z: 0.15, roll: 0, pitch: 0, yaw: "
         "180}\n",
         {{"orva20://192.168.10.30", planarPose(-0.35, -0.25, 180)}},
         "scanners:\n"
         "  - match: orva20://192.168.10.30   # rear\n"
         "    pose: {x: -0.35, y: -0.25, yaw: 180}\n"
         "    topic: /rear/scan\n"
         "    # pose: {parent: base_link, x: -0.35, y: -0.25, z: 0.15, roll: 0, pitch: 0, yaw: "
         "180}\n"},
        {"a scanner written as a flow map",
         "scanners: [{match: b, topic: /b}]\n",
         {{"b", planarPose(1, 2, 3)}},
         "scanners: [{match: b, pose: {x: 1, y: 2, yaw: 3}, topic: /b}]\n"},
        {"the last line without a line end",
         "scanners:\n  - match: a\n    pose:\n      x: 1",
         {{"a", planarPose(2, 0, 0)}},
         "scanners:\n  - match: a\n    pose:\n      x: 2"},
        {"a missing key after a last line without a line end",
         "scanners:\n  - match: a\n    pose:\n      x: 1",
         {{"a", planarPose(1, 3, 0)}},
         "scanners:\n  - match: a\n    pose:\n      x: 1\n      y: 3\n"},
        {"Windows line ends and letters beyond ASCII before the values",
         "# Gerät vorn, 45°\r\nscanners:\r\n  - match: é\r\n    pose:\r\n      x: 0.1\r\n",
         {{"é", planarPose(0.1, 0.2, 0)}},
         "# Gerät vorn, 45°\r\nscanners:\r\n  - match: é\r\n    pose:\r\n      x: 0.1\r\n"
         "      y: 0.2\r\n"},
        {"a byte order mark before the text",
         "\xEF\xBB\xBFscanners:\n  - match: a\n    pose: {x: 1}\n",
         {{"a", planarPose(2, 0, 0)}},
         "\xEF\xBB\xBFscanners:\n  - match: a\n    pose: {x: 2}\n"},
        {"a pose as the file has it already leaves the text alone, to the micrometre",
         "scanners:\n  - match: a\n    pose: {x: 0.350, y: 0, yaw: 45.0}\n",
         {{"a", planarPose(0.3500000004, 1e-9, 45.0000000001)}},
         "scanners:\n  - match: a\n    pose: {x: 0.350, y: 0, yaw: 45.0}\n"},
        {"another scanner's identical values are not touched",
         "scanners:\n  - match: a\n    pose: {x: 1, y: 1}\n  - match: b\n    pose: {x: 1, y: 1}\n",
         {{"b", planarPose(1, 1.001, 0)}},
         "scanners:\n  - match: a\n    pose: {x: 1, y: 1}\n  - match: b\n    pose: {x: 1, y: "
         "1.001}\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const robot::RobotPoseText text(c.before);
        const std::string written = text.withPoses(c.poses);
        // Compares every byte, line ends too: a line added to a Windows text must end in \r\n, and
        // replacing the value on a last line without a line end must not add one, whereas a new
        // line after it needs one before and gets one behind.
        EXPECT_EQ(written, c.after);
        // What was written reads back as the poses given.
        const robot::RobotPoseText again(written);
        // The tolerance is needed because the text holds at most six decimals, and a value left
        // alone may differ slightly from the one given: 0.3500000004 reads back as 0.35. Rounding
        // to six decimals moves a value by no more than 0.0000005, which stays within 1e-6.
        for (const auto &[match, p] : c.poses) {
            const auto v = again.values(match);
            EXPECT_NEAR(v.x, p.x, 1e-6);
            EXPECT_NEAR(v.y, p.y, 1e-6);
            EXPECT_NEAR(v.yawDegrees * kDeg, p.yaw, 1e-6);
        }
    }
}

// What the file leaves out reads as zero: y for scanner a, and the whole pose for b, which has
// none. The scanners are listed in the file's order.
TEST(RobotPoseText, ReadsTheFilesValuesInItsUnits) {
    const robot::RobotPoseText text(
        "scanners:\n  - match: a\n    pose: {x: 0.5, yaw: -90}\n  - match: b\n");
    EXPECT_EQ(text.scanners(), (std::vector<std::string>{"a", "b"}));
    EXPECT_DOUBLE_EQ(text.values("a").x, 0.5);
    EXPECT_DOUBLE_EQ(text.values("a").y, 0);
    EXPECT_DOUBLE_EQ(text.values("a").yawDegrees, -90);
    EXPECT_DOUBLE_EQ(text.values("b").yawDegrees, 0);
}

TEST(RobotPoseText, RefusesWhatItCannotWriteFaithfully) {
    struct Refusal {
        const char *what;
        std::string text;
        std::map<std::string, robot::Pose> poses;
        std::string says;  // a part of the message
    };
    // The first two would reach beyond the scanner asked for: with pose: &p on a and *p on b,
    // setting a's x to 2 would move b as well, and an entry that is just *p has no values of its
    // own to change. The third names a match that no entry has.
    const Refusal refusals[] = {
        {"a pose shared by two scanners through an alias",
         "scanners:\n  - match: a\n    pose: &p {x: 1}\n  - match: b\n    pose: *p\n",
         {{"a", planarPose(2, 0, 0)}},
         "shared with another scanner"},
        {"the scanner using the alias",
         "base: &p {x: 1}\nscanners:\n  - match: a\n    pose: *p\n",
         {{"a", planarPose(2, 0, 0)}},
         "alias"},
        {"a scanner the file does not name",
         "scanners:\n  - match: a\n",
         {{"z", planarPose(1, 0, 0)}},
         "no scanner \"z\""},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.what);
        // Stands outside the try block on purpose: these texts must parse, and the refusal has to
        // come from withPoses().
        const robot::RobotPoseText text(r.text);
        try {
            text.withPoses(r.poses);
            ADD_FAILURE() << "written";
        } catch (const robot::PoseFileError &e) {
            EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
        }
    }
    // An alias that the changed scanner does not use is no obstacle.
    const robot::RobotPoseText shared(
        "scanners:\n  - match: a\n    pose: &p {x: 1}\n  - match: b\n    pose: *p\n"
        "  - match: c\n    pose: {x: 1}\n");
    EXPECT_NO_THROW(shared.withPoses({{"c", planarPose(2, 0, 0)}}));
    // The same shared pose is refused above when x goes from 1 to 2. Here x is 1 already, so the
    // alias does not matter: the refusal depends on there being a value to write.
    EXPECT_NO_THROW(shared.withPoses({{"a", planarPose(1, 0, 0)}}));  // unchanged: nothing to write

    // In order: brackets left open, a list at the top, scanners as a map instead of a list, an
    // entry without a match, an x that is no number, and a pose that is a list. Each must fail
    // when the text is read, before a pose is given.
    const char *const broken[] = {"scanners: [a, {match: b\n",
                                  "- just a list\n",
                                  "scanners: {match: a}\n",
                                  "scanners:\n  - topic: /a\n",
                                  "scanners:\n  - match: a\n    pose: {x: one}\n",
                                  "scanners:\n  - match: a\n    pose: [1, 2]\n"};
    for (const char *text : broken) {
        SCOPED_TRACE(text);
        // The braces matter: with parentheses the statement would declare a variable named text
        // instead of parsing the string.
        EXPECT_THROW(robot::RobotPoseText{text}, robot::PoseFileError);
    }
}

TEST(RobotPoseText, WritesNumbersShortAndExact) {
    // Six decimals at most, with trailing zeros dropped, no exponent and no minus sign on zero. So
    // 0.36000000000000004 rounds to 0.360000 and is written 0.36, -0.0000001 rounds to nothing and
    // gives 0 rather than -0, and 1e-6, the smallest step kept, is written out as 0.000001.
    const std::pair<double, const char *> cases[] = {
        {0.36000000000000004, "0.36"},
        {45.0, "45"},
        {-0.0000001, "0"},
        {-12.3456789, "-12.345679"},
        {1234.5, "1234.5"},
        {-180, "-180"},
        {1e-6, "0.000001"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(robot::RobotPoseText::number(c.first), c.second) << c.first;
    }
}
