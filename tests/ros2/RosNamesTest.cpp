// Scanner topics derived from serial numbers and names, and the topic names accepted.

#include <gtest/gtest.h>

#include "core/ros2/RosNames.h"

using namespace ros2msg;

// Capitals become small letters, each run of other characters becomes one underscore, and none
// stay at the ends. A leading digit gets an "s" in front, since a topic segment may not start with
// one. Input with nothing in it falls back to "scanner".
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
    };
    for (const auto &c : cases) {
        EXPECT_EQ(scannerTopic(c.from), c.topic) << c.from;
        EXPECT_TRUE(isValidTopic(scannerTopic(c.from))) << c.from;
    }
}

TEST(RosNamesTest, ValidTopics) {
    for (const char *good : {"/scan", "/quillon/sim_000001/scan", "/a/b_c/D9"}) {
        EXPECT_TRUE(isValidTopic(good)) << good;
    }
    // Covers empty segments, a missing leading slash, leading digits and forbidden characters.
    for (const char *bad :
         {"", "/", "scan", "/scan/", "//scan", "/9scan", "/a/9b", "/sc an", "/sc-an", "/a//b"}) {
        EXPECT_FALSE(isValidTopic(bad)) << bad;
    }
}
