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
    EXPECT_EQ(config.bestEffort, 0);
    EXPECT_EQ(config.domain, -1);
    ASSERT_EQ(config.scanners.size(), 2u);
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
    std::remove(path.c_str());
    EXPECT_EQ(config.domain, 3);
    EXPECT_EQ(config.bestEffort, 1);
    EXPECT_EQ(config.foxglove, "0.0.0.0:9000");
    EXPECT_EQ(config.find("SIM-000001", "", "tavi://1.2.3.4:2104")->topic, "/a/scan");
    EXPECT_EQ(config.find("X", "Hall Left", "tavi://1.2.3.4:2104")->bestEffort, 0);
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
            PublishConfig::load(path);
            ADD_FAILURE() << c.text;
        } catch (const CliError &e) {
            EXPECT_EQ(e.exitCode(), kExitUsage);
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind(path, 0), 0u) << e.what();
        }
        std::remove(path.c_str());
    }
    EXPECT_THROW(PublishConfig::load("/nonexistent/publish.yaml"), CliError);
    try {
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
    for (int i = 0; i < 10000; ++i) {
        const std::string n = std::to_string(i);
        text += "  - {match: 'tavi://10.0." + std::to_string(i / 250) + "." +
                std::to_string(i % 250 + 1) + "', topic: /s" + n + "/scan}\n";
    }
    const std::string path = writeFile(text);
    const PublishConfig config = PublishConfig::load(path);
    std::remove(path.c_str());
    ASSERT_EQ(config.scanners.size(), 10000u);
    const PublishConfig::Entry *last = config.find("", "", "tavi://10.0.39.250:2104");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->topic, "/s9999/scan");
}
