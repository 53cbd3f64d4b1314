// The --config file of `publish`: the packaged example as it stands, scanners matched by
// serial, name or address (however the address is written), and bad files refused with the
// file and line.

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "cli/CliError.h"
#include "cli/PublishConfig.h"

namespace {
// mkstemp replaces the six X in place, so the name must be a writable array, and it creates the
// file under that name. The descriptor is closed and the file opened again by name. The temporary
// stream is destroyed at the end of its statement, so the text is on disk before the name is
// returned. The caller removes the file.
std::string writeFile(const std::string &text) {
    char name[] = "/tmp/quillon-publish-config-XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    std::ofstream(name) << text;
    return name;
}
}  // namespace

TEST(PublishConfigTest, PackagedExample) {
    const PublishConfig config = PublishConfig::load(QUILLON_PUBLISH_EXAMPLE);
    EXPECT_EQ(config.frameId, "laser");
    // A number instead of a bool: false in a file loads as 0 and true as 1, as the next test
    // shows.
    EXPECT_EQ(config.bestEffort, 0);
    // Outside the 0 to 232 that a file may give, so it cannot be confused with a domain that was
    // set.
    EXPECT_EQ(config.domain, -1);
    EXPECT_EQ(config.onlyConfigured, 1);
    ASSERT_EQ(config.scanners.size(), 2u);
    // Serial and name are empty, so only the address can match.
    const PublishConfig::Entry *front = config.find("", "", "tavi://192.168.10.20:2104");
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->topic, "/front/scan");
    EXPECT_EQ(front->frameId, "front_laser");
}

TEST(PublishConfigTest, MatchesSerialNameOrAddress) {
    const std::string path = writeFile(
        "domain: 3\nbest_effort: true\nfoxglove: '0.0.0.0:9000'\nscanners:\n"
        "  - {match: SIM-000001, topic: /a/scan}\n"
        "  - {match: Hall Left, topic: /b/scan, best_effort: false}\n"
        "  - {match: 'orva20://10.0.0.5:8200', frame_id: rear}\n");
    const PublishConfig config = PublishConfig::load(path);
    // Removed right after loading; the lookups below work on the loaded entries alone.
    std::remove(path.c_str());
    EXPECT_EQ(config.domain, 3);
    EXPECT_EQ(config.bestEffort, 1);
    EXPECT_EQ(config.foxglove, "0.0.0.0:9000");
    // Each lookup can match in one way only: here by serial, since the address belongs to no
    // entry, then by name, then by address.
    EXPECT_EQ(config.find("SIM-000001", "", "tavi://1.2.3.4:2104")->topic, "/a/scan");
    // The entry's own false wins over the best_effort: true given for the whole file.
    EXPECT_EQ(config.find("X", "Hall Left", "tavi://1.2.3.4:2104")->bestEffort, 0);
    // The entry was written with port 8200 and is found without it: a missing port is filled in
    // with the family's default before addresses are compared.
    EXPECT_EQ(config.find("", "", "orva20://10.0.0.5")->frameId, "rear");
    EXPECT_EQ(config.find("Y", "Z", "tavi://1.2.3.4:2104"), nullptr);
}

TEST(PublishConfigTest, RefusesBadFiles) {
    const struct {
        std::string text, says;
    } cases[] = {
        {"scanners:\n  - {topic: /a/scan}\n", ":2: a scanner needs \"match\""},
        {"scanners:\n  - {match: X, topic: 'a b'}\n", "is not a valid ROS topic name"},
        {"frame_id: /laser\n", "starts with \"/\""},
        {"domain: 300\n", "domain takes a whole number from 0 to 232"},
        {"best_effort: maybe\n", ":1: best_effort takes true or false"},
        {"foxglove: robot:8765\n", ":1: foxglove takes [ADDRESS:]PORT"},
        {"foxglove: 0\n", ":1: foxglove takes [ADDRESS:]PORT"},
        {"scanners:\n  - {match: X, foxglove: 8765}\n", ":2: unknown key \"foxglove\""},
        {"scanners: [\n", ":"},
        // Unknown keys: a misspelt one would quietly send the scanner to the default topic.
        {"scanners:\n  - match: X\n    topik: /a/scan\n", ":3: unknown key \"topik\" in a scanner"},
        {"frame: laser\n", ":1: unknown key \"frame\" in the file"},
        {"scanners:\n  - {match: X, domain: 3}\n", ":2: unknown key \"domain\""},
        // Duplicates.
        {"domain: 1\ndomain: 2\n", ":2: domain is given twice"},
        {"scanners:\n  - {match: X, topic: /a/scan, topic: /b/scan}\n", "topic is given twice"},
        {"scanners:\n  - {match: X, topic: /a/scan}\n  - {match: Y, topic: /a/scan}\n",
         ":3: topic /a/scan is also the topic of the scanner at line 2"},
        {"scanners:\n  - {match: X}\n  - {match: X}\n",
         ":3: match \"X\" is also the match at line 2"},
        {"scanners:\n  - {match: 'tavi://10.0.0.1'}\n  - {match: 'tavi://10.0.0.1:2104'}\n",
         ":3: match \"tavi://10.0.0.1:2104\" is also"},
        // Types.
        {"scanners:\n  - {match: X, topic: [a, b]}\n", ":2: topic takes a text"},
        {"domain: three\n", ":1: domain takes a whole number from 0 to 232"},
        {"scanners: {match: X}\n", ":1: scanners must be a list"},
        {"scanners:\n  - X\n", ":2: a scanner must be a map"},
        {"- a\n- b\n", ":1: the file must be a map"},
        // ROS names as ROS 2 checks them.
        {"scanners:\n  - {match: X, topic: /a__b}\n", "has \"__\""},
        {"scanners:\n  - {match: X, topic: /" + std::string(300, 'a') + "}\n",
         "longer than 247 characters"},
        {"scanners:\n  - {match: X, frame_id: \"a\\nb\"}\n",
         "is not a valid ROS frame: it has a space or a control character"},
    };
    for (const auto &c : cases) {
        const std::string path = writeFile(c.text);
        try {
            // Reaching the next line means that the file was accepted. ADD_FAILURE does not end
            // the test, so the file is still removed and the remaining cases run. Only CliError is
            // caught: an exception of another type, such as one from a parser, would leave the
            // loop and fail the test.
            PublishConfig::load(path);
            ADD_FAILURE() << c.text;
        } catch (const CliError &e) {
            EXPECT_EQ(e.exitCode(), kExitUsage);
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            // The message must begin with the path itself, as rfind from position 0 matches
            // nowhere else.
            EXPECT_EQ(std::string(e.what()).rfind(path, 0), 0u) << e.what();
        }
        std::remove(path.c_str());
    }
    EXPECT_THROW(PublishConfig::load("/nonexistent/publish.yaml"), CliError);
    try {
        // A directory exists, unlike the path above, so it needs a message of its own instead of
        // one about a missing file.
        PublishConfig::load(::testing::TempDir());
        ADD_FAILURE() << "a directory was loaded";
    } catch (const CliError &e) {
        EXPECT_EQ(e.exitCode(), kExitUsage);
        EXPECT_NE(std::string(e.what()).find("is a directory"), std::string::npos) << e.what();
    }
}

// A fleet's file: every entry found by a lookup, not by comparing each with all the others.
TEST(PublishConfigTest, TenThousandEntries) {
    std::string text = "scanners:\n";
    // Comparing every pair would take about 50 million comparisons for this many entries (10000 *
    // 9999 / 2).
    for (int i = 0; i < 10000; ++i) {
        const std::string n = std::to_string(i);
        text += "  - {match: 'tavi://10.0." + std::to_string(i / 250) + "." +
                std::to_string(i % 250 + 1) + "', topic: /s" + n + "/scan}\n";
    }
    const std::string path = writeFile(text);
    const PublishConfig config = PublishConfig::load(path);
    std::remove(path.c_str());
    ASSERT_EQ(config.scanners.size(), 10000u);
    // The entry for 9999, asked for with the port that the file leaves out, so the lookup must
    // compare addresses in their completed form.
    const PublishConfig::Entry *last = config.find("", "", "tavi://10.0.39.250:2104");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->topic, "/s9999/scan");
}

namespace {
// What loading `text` is refused with (the file's name as FILE), or "" when it loads.
std::string refusalOf(const std::string &text) {
    const std::string path = writeFile(text);
    std::string said;
    try {
        PublishConfig::load(path);
    } catch (const CliError &e) {
        // A refusal with another exit code is turned into a text that holds neither FILE nor the
        // reason, so the caller's comparison fails and shows the code.
        said = e.exitCode() == kExitUsage ? e.what() : "exit code " + std::to_string(e.exitCode());
        // The file's name differs from call to call, so it is replaced by a fixed word. This
        // happens only at the start of the message; a path further in stays as it is and does not
        // match.
        if (said.rfind(path, 0) == 0) {
            said.replace(0, path.size(), "FILE");
        }
    }
    std::remove(path.c_str());
    return said;
}
}  // namespace

// A robot: poses in metres and degrees, the filters in their order, the merge; each of them
// refuses what it does not take with the file and line.
TEST(PublishConfigTest, RobotPosesFiltersAndMerge) {
    // The adjacent literals join into one file that uses every filter once. The two scanners have
    // different frame_ids because two mounted scanners may not share a frame, as the last refused
    // case below shows.
    const std::string path = writeFile(
        "merge: {frame: base_link, scan_topic: /merged, cloud_topic: /cloud, angle_min: -1.5,\n"
        "        angle_max: 1.5, angle_increment: 0.01, period: 0.05, max_late: 0.02}\n"
        "scanners:\n"
        "  - match: SIM-000001\n"
        "    frame_id: front\n"
        "    pose: {parent: base_link, x: 0.3, y: -0.2, z: 0.1, roll: 180, pitch: 0, yaw: 90}\n"
        "    filters:\n"
        "      - range: {min: 0.1, max: 20}\n"
        "      - sectors: [[-135, -120], [120, 135]]\n"
        "      - box: {min_x: -0.4, max_x: 0.4, min_y: -0.3, max_y: 0.3}\n"
        "      - polygon: [[0, 0], [1, 0], [0, 1]]\n"
        "      - shadows: {min_angle: 10, max_angle: 170, window: 2, neighbors: 1}\n"
        "      - speckle: {max_distance: 0.05, window: 1, min_neighbors: 1}\n"
        "      - intensity: {min: 20}\n"
        "  - {match: SIM-000002, frame_id: rear, pose: {x: -0.3}}\n");
    const PublishConfig config = PublishConfig::load(path);
    std::remove(path.c_str());
    ASSERT_EQ(config.scanners.size(), 2u);
    const PublishConfig::Entry &front = config.scanners[0];
    EXPECT_TRUE(front.hasPose);
    EXPECT_DOUBLE_EQ(front.pose.x, 0.3);
    EXPECT_DOUBLE_EQ(front.pose.y, -0.2);
    // The file gives degrees and the pose holds radians: 180 becomes pi and 90 half of it. The
    // expected values are cut short and off by about 3e-15, more than EXPECT_DOUBLE_EQ would
    // allow, hence the tolerance.
    EXPECT_NEAR(front.pose.roll, 3.14159265358979, 1e-12);
    EXPECT_NEAR(front.pose.yaw, 1.5707963267949, 1e-12);
    // Checks how many filters were kept, one for each list item, and not their order.
    EXPECT_EQ(front.filters.size(), 7u);
    // The second pose gives only x, so its parent is the default.
    EXPECT_EQ(config.scanners[1].pose.parent, "base_link");
    EXPECT_TRUE(config.merge.enabled);
    EXPECT_EQ(config.merge.scanTopic, "/merged");
    EXPECT_EQ(config.merge.cloudTopic, "/cloud");
    // Taken over as written, unlike the angles of a pose, which are converted from degrees.
    EXPECT_DOUBLE_EQ(config.merge.settings.angleIncrement, 0.01);
    EXPECT_DOUBLE_EQ(config.merge.settings.period, 0.05);
    EXPECT_DOUBLE_EQ(config.merge.settings.maxLate, 0.02);

    // Several cases rest on defaults. "merge: {}" already asks for a merge, and its frame is then
    // base_link, which is why the parent odom is refused. "pose: {}" already counts as mounted, so
    // two scanners without a frame_id collide on "laser".
    const struct {
        const char *text, *says;
    } cases[] = {
        {"scanners:\n  - match: X\n    pose: {x: 1, heading: 3}\n",
         ":3: unknown key \"heading\" in pose"},
        {"scanners:\n  - match: X\n    pose: {x: 1, x: 2}\n", ":3: x is given twice in pose"},
        {"scanners:\n  - match: X\n    pose: {parent: /odom}\n",
         ":3: parent \"/odom\" is not a valid ROS frame"},
        {"scanners:\n  - match: X\n    pose: {yaw: left}\n", ":3: yaw must be a number"},
        {"scanners:\n  - match: X\n    filters:\n      - median: {window: 3}\n",
         ":4: unknown filter \"median\""},
        {"scanners:\n  - match: X\n    filters:\n      - {range: {min: 1}, intensity: {min: 2}}\n",
         ":4: each filter is one of"},
        {"scanners:\n  - match: X\n    filters:\n      - range: {min: 5, max: 1}\n",
         ":4: range needs 0 <= min < max"},
        {"scanners:\n  - match: X\n    filters:\n      - box: {min_x: 0, max_x: 1, min_y: 0}\n",
         ":4: box needs max_y"},
        {"scanners:\n  - match: X\n    filters:\n      - polygon: [[0, 0], [1, 1]]\n",
         ":4: polygon must be a list of at least three"},
        {"scanners:\n  - match: X\n    filters:\n      - speckle: {window: 0.5}\n",
         ":4: window must be a whole number"},
        {"scanners:\n  - match: X\n    filters: {range: {min: 1}}\n", ":3: filters must be a list"},
        {"merge: {frame: base_link, rate: 10}\nscanners:\n  - {match: X, pose: {}}\n",
         ":1: unknown key \"rate\" in merge"},
        {"merge: {period: 0}\nscanners:\n  - {match: X, pose: {}}\n",
         ":1: merge needs a period from 0.01 to 10 seconds"},
        {"merge: {}\nscanners:\n  - {match: X}\n", ":1: merge needs scanners with a pose"},
        {"merge: {}\nscanners:\n  - match: X\n    pose: {parent: odom}\n",
         ":4: the parent \"odom\" is not the merge's frame \"base_link\""},
        {"scanners:\n  - {match: X, pose: {}}\n  - {match: Y, pose: {x: 1}}\n",
         ":3: frame_id \"laser\" is the frame of the scanner mounted at line 2 already"},
    };
    for (const auto &c : cases) {
        const std::string said = refusalOf(c.text);
        // Joining FILE and the expected text requires path, line and reason to follow one another
        // directly. A file that loads gives an empty string, in which nothing is found, so
        // acceptance fails here too.
        EXPECT_NE(said.find(std::string("FILE") + c.says), std::string::npos) << said;
    }
}
