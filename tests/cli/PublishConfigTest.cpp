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
// The tests load real files and then ask find() for the entry that fits a scanner's serial, name
// and address, given in that order. writeFile puts the text into a new, uniquely named file and
// returns its path; the caller removes it. A file that cannot be used must throw a CliError.
std::string writeFile(const std::string &text) {
    // mkstemp writes the unique name over the X's, so this has to be a writable array.
    char name[] = "/tmp/quillon-publish-config-XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    // The temporary stream is flushed and closed at the end of the statement, so the text is
    // complete before load() opens the file.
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
        "domain: 3\nbest_effort: true\nscanners:\n"
        "  - {match: SIM-000001, topic: /a/scan}\n"
        "  - {match: Hall Left, topic: /b/scan, best_effort: false}\n"
        "  - {match: 'orva20://10.0.0.5:8200', frame_id: rear}\n");
    const PublishConfig config = PublishConfig::load(path);
    std::remove(path.c_str());
    EXPECT_EQ(config.domain, 3);
    EXPECT_EQ(config.bestEffort, 1);
    EXPECT_EQ(config.find("SIM-000001", "", "tavi://1.2.3.4:2104")->topic, "/a/scan");
    // The entry's own false, held as 0, wins over the file's general true, held as 1.
    EXPECT_EQ(config.find("X", "Hall Left", "tavi://1.2.3.4:2104")->bestEffort, 0);
    // The file writes port 8200 and the lookup leaves it out; both mean the same address.
    EXPECT_EQ(config.find("", "", "orva20://10.0.0.5")->frameId, "rear");
    EXPECT_EQ(config.find("Y", "Z", "tavi://1.2.3.4:2104"), nullptr);
}

TEST(PublishConfigTest, RefusesBadFiles) {
    const struct {
        const char *text, *says;
    } cases[] = {
        {"scanners:\n  - {topic: /a/scan}\n", ":2: a scanner needs \"match\""},
        {"scanners:\n  - {match: X, topic: 'a b'}\n", "is not a valid ROS topic name"},
        {"frame_id: /laser\n", "must not start with \"/\""},
        {"domain: 300\n", "domain must be from 0 to 232"},
        {"best_effort: maybe\n", ":1:"},
        {"scanners: [\n", ":"},
    };
    for (const auto &c : cases) {
        const std::string path = writeFile(c.text);
        try {
            PublishConfig::load(path);
            // Reached only when load() accepted the bad file.
            ADD_FAILURE() << c.text;
        } catch (const CliError &e) {
            EXPECT_EQ(e.exitCode(), kExitUsage);
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            // The message must start with the path, so ":2:" gives the line in the form
            // path:line:.
            EXPECT_EQ(std::string(e.what()).rfind(path, 0), 0u) << e.what();
        }
        std::remove(path.c_str());
    }
    EXPECT_THROW(PublishConfig::load("/nonexistent/publish.yaml"), CliError);
}
