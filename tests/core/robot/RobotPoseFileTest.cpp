/*
 * Runs robot::RobotPoseFile against real files, each test in a folder of its own. The constructor
 * reads the robot file; save() takes poses keyed by a scanner's match, returns true when it wrote
 * and false when the file already holds those values, and throws PoseFileError when it refuses.
 * The tests put edits, a deletion or a missing frame_id between the two, then compare the file's
 * bytes and the folder's listing. Poses come from planarPose, so they are given in metres and
 * degrees.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "cli/PublishConfig.h"
#include "core/robot/FileReplacement.h"
#include "core/robot/RobotPoseFile.h"
#include "tests/core/robot/PlanarPose.h"

namespace fs = std::filesystem;

namespace {

// The loaded config holds its angles in radians, while the robot file and planarPose take degrees.
constexpr double kDeg = 3.14159265358979323846 / 180.0;

// A folder of its own per test, removed afterwards.
class RobotPoseFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               ("pose-file-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that stopped before TearDown may have left files here, and files() would list
        // them.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Replaces a file of the same name, which is how a test plays an edit by someone else. Binary
    // mode keeps the line ends as given, and the temporary stream closes at the end of its
    // statement, so the text is on the disk before the path is returned.
    std::string write(const std::string &name, const std::string &text) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // Sorted because a directory iterator gives its entries in no fixed order, and the tests
    // compare the whole list.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

// The expected texts are made by find and replace, which takes the first match: "x: 0.3" is the
// front scanner's, as the rear one has "x: -0.3", and "y: -0.2" occurs just once.
const char *const kRobot =
    "# two scanners\n"
    "scanners:\n"
    "  - match: tavi://127.0.0.1:2104\n"
    "    frame_id: front_laser\n"
    "    pose: {parent: base_link, x: 0.3, y: 0.2, z: 0.1, roll: 0, pitch: 0, yaw: 45}\n"
    "  - match: orva20://127.0.0.1\n"
    "    frame_id: rear_laser\n"
    "    pose: {x: -0.3, y: -0.2, roll: 180, yaw: -135}   # upside down\n"
    "merge: {frame: base_link}\n";

}  // namespace

// The saved file is the same file (permissions, the link to it), the `publish` config reads
// the new poses from it, and no temporary file stays behind.
TEST_F(RobotPoseFileTest, SavesInPlaceForTheConfigToRead) {
    const std::string real = write("robot.yaml", kRobot);
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path link = dir_ / "link.yaml";
    // The relative target is resolved from the link's own folder, so the link leads to `real`.
    fs::create_symlink("robot.yaml", link);

    robot::RobotPoseFile file(link.string());
    EXPECT_TRUE(file.save({{"tavi://127.0.0.1:2104", planarPose(0.31, 0.2, 44.5)}}));
    EXPECT_FALSE(file.save({{"tavi://127.0.0.1:2104", planarPose(0.31, 0.2, 44.5)}}));  // as it is

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(files(), (std::vector<std::string>{"link.yaml", "robot.yaml"}));

    std::string expected = kRobot;
    expected.replace(expected.find("x: 0.3"), 6, "x: 0.31");
    expected.replace(expected.find("yaw: 45"), 7, "yaw: 44.5");
    EXPECT_EQ(robot::readWholeFile(real), expected);

    const PublishConfig config = PublishConfig::load(real);
    ASSERT_EQ(config.scanners.size(), 2u);
    EXPECT_DOUBLE_EQ(config.scanners[0].pose.x, 0.31);
    EXPECT_NEAR(config.scanners[0].pose.yaw, 44.5 * kDeg, 1e-12);
    EXPECT_NEAR(config.scanners[1].pose.roll, 180 * kDeg, 1e-12);

    // A second save knows the first one's text for its own; poses back where they were give
    // back the file as it was read.
    EXPECT_TRUE(file.save({{"tavi://127.0.0.1:2104", planarPose(0.31, 0.2, 44.5)},
                           {"orva20://127.0.0.1", planarPose(-0.3, -0.25, -135)}}));
    // planarPose sets no roll, yet the rear scanner's roll: 180 must survive this save: of its
    // line just y changes, from -0.2 to -0.25.
    expected.replace(expected.find("y: -0.2"), 7, "y: -0.25");
    EXPECT_EQ(robot::readWholeFile(real), expected);
    EXPECT_TRUE(file.save({{"tavi://127.0.0.1:2104", planarPose(0.3, 0.2, 45)},
                           {"orva20://127.0.0.1", planarPose(-0.3, -0.2, -135)}}));
    EXPECT_EQ(robot::readWholeFile(real), kRobot);
}

TEST_F(RobotPoseFileTest, NeverOverwritesAFileChangedSinceItWasRead) {
    const std::string path = write("robot.yaml", kRobot);
    robot::RobotPoseFile file(path);
    // Written after the constructor has read the file, so the text on the disk is no longer the
    // one the poses would be put into.
    const std::string edited = std::string(kRobot) + "# edited by hand meanwhile\n";
    write("robot.yaml", edited);
    try {
        file.save({{"tavi://127.0.0.1:2104", planarPose(1, 1, 1)}});
        ADD_FAILURE() << "saved over the edit";
    } catch (const robot::PoseFileError &e) {
        EXPECT_NE(std::string(e.what()).find("changed on the disk"), std::string::npos) << e.what();
    }
    EXPECT_EQ(robot::readWholeFile(path), edited);

    fs::remove(path);  // gone altogether
    EXPECT_THROW(file.save({{"tavi://127.0.0.1:2104", planarPose(1, 1, 1)}}), robot::PoseFileError);
    // The refused save must not create the file anew, nor leave a temporary one.
    EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(RobotPoseFileTest, RefusesAFileThatIsNoRobot) {
    const std::string broken = write("broken.yaml", "scanners:\n  - match: a\n   pose: {\n");
    try {
        robot::RobotPoseFile file(broken);
        ADD_FAILURE() << "loaded";
    } catch (const robot::PoseFileError &e) {
        const std::string what = e.what();
        // rfind from position 0 matches at the start alone, so the message has to begin with the
        // path and the line.
        EXPECT_EQ(what.rfind(broken + ": line ", 0), 0u) << what;
    }
    EXPECT_THROW(robot::RobotPoseFile((dir_ / "missing.yaml").string()), robot::PoseFileError);
}

// A pose added to a scanner without a frame of its own would make a file `publish` refuses:
// it is not written.
TEST_F(RobotPoseFileTest, KeepsTheFileOnePublishTakes) {
    const std::string text =
        "scanners:\n"
        "  - match: tavi://127.0.0.1:2104\n"
        "    pose: {x: 0.3}\n"
        "  - match: tavi://127.0.0.1:2105\n";
    const std::string path = write("robot.yaml", text);
    robot::RobotPoseFile file(path);
    try {
        file.save({{"tavi://127.0.0.1:2105", planarPose(-0.3, 0, 180)}});
        ADD_FAILURE() << "written";
    } catch (const robot::PoseFileError &e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("publish refuses (" + path + ":"), std::string::npos) << what;
        EXPECT_NE(what.find("a frame_id of its own"), std::string::npos) << what;
    }
    EXPECT_EQ(robot::readWholeFile(path), text);
    EXPECT_EQ(files(), std::vector<std::string>{"robot.yaml"});
}
