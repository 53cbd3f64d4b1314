// Scanner topics derived from serial numbers and names, and the topic names accepted.

#include <gtest/gtest.h>

#include "core/ros2/RosNames.h"

using namespace ros2msg;

// The cases show the mapping: letters become lower case, each run of other characters becomes one
// underscore, and runs at either end vanish. So "  --Hall 3 / left--  " gives hall_3_left. A
// leading digit gets an "s" before it, and a text with nothing usable gives "scanner".
TEST(RosNamesTest, ScannerTopic) {
    const struct {
        const char *from, *topic;
    } cases[] = {
        {"SIM-000001", "/quillon/sim_000001/scan"},
        {"ORVA20C-SIM-000001", "/quillon/orva20c_sim_000001/scan"},
        {"TAVI Simulator", "/quillon/tavi_simulator/scan"},
        {"  --Hall 3 / left--  ", "/quillon/hall_3_left/scan"},
        {"0042", "/quillon/s0042/scan"},
        {"", "/quillon/scanner/scan"},
        {"\xc3\xa9t\xc3\xa9", "/quillon/t/scan"},
        {"a\nb\x1b[2J", "/quillon/a_b_2j/scan"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(scannerTopic(c.from), c.topic) << c.from;
        EXPECT_TRUE(isValidTopic(scannerTopic(c.from))) << c.from;
    }
}

TEST(RosNamesTest, ALongSerialGivesATopicWithinTheLimit) {
    // The fixed parts "/quillon/" and "/scan" take 14 of the 247 characters, leaving 233 for the
    // serial's part. Three serials exceed that, while the run of 300 hyphens shrinks to one
    // underscore.
    for (const std::string &serial :
         {std::string(65490, 'x'), std::string(300, '7'), "A" + std::string(300, '-') + "B",
          std::string(237, 'a') + "-b"}) {
        const std::string topic = scannerTopic(serial);
        EXPECT_LE(topic.size(), kMaxTopicLength);
        EXPECT_TRUE(isValidTopic(topic)) << topic;
    }
}

TEST(RosNamesTest, ValidTopics) {
    for (const char *good : {"/scan", "/quillon/sim_000001/scan", "/a/b_c/D9"}) {
        EXPECT_TRUE(isValidTopic(good)) << good;
    }
    // A digit may not start any segment, though it may follow a letter, and a double underscore is
    // refused like a double slash.
    for (const char *bad : {"", "/", "scan", "/scan/", "//scan", "/9scan", "/a/9b", "/sc an",
                            "/sc-an", "/a//b", "/a__b", "/a\nb", "/sc\xc3\xa4n"}) {
        EXPECT_FALSE(isValidTopic(bad)) << bad;
    }
    // The length limit, well below what the DDS library would still take.
    const std::string longest = "/" + std::string(kMaxTopicLength - 1, 'a');
    // The leading slash counts towards the limit: 1 + 246 characters pass and one more fails.
    EXPECT_TRUE(isValidTopic(longest));
    EXPECT_EQ(topicProblem(longest + "a"), "longer than 247 characters");
    EXPECT_FALSE(isValidTopic("/" + std::string(299, 'a')));
    EXPECT_FALSE(isValidTopic("/" + std::string(65525, 'a')));
}

// An empty result means the frame id is accepted. Unlike topics, frame ids may hold dots and
// hyphens.
TEST(RosNamesTest, ValidFrameIds) {
    for (const char *good : {"laser", "base_laser", "front/laser", "robot1.lidar-2"}) {
        EXPECT_EQ(frameIdProblem(good), "") << good;
    }
    const struct {
        std::string frame, says;
    } bad[] = {
        {"", "empty"},          {"/laser", "starts with"},
        {"las\ner", "control"}, {"front laser", "space"},
        {"del\x7f", "control"}, {std::string(kMaxFrameIdLength + 1, 'f'), "longer than 255"},
    };
    for (const auto &c : bad) {
        EXPECT_NE(frameIdProblem(c.frame).find(c.says), std::string::npos) << c.frame;
    }
}
