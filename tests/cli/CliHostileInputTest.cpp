// quillon-cli given what an adversary or a slip of the hand gives it: an output file that is
// its own input, ROS names that ROS 2 refuses, absurd sizes and times, and a scanner or a
// recording whose texts hold line breaks and terminal commands. Each is refused with one line
// and the documented exit code, or printed harmlessly; none destroys a file or runs away.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/recording/ScanRecorder.h"
#include "tests/cli/CliProcess.h"
#include "tools/tavi_sim/Simulator.h"

namespace {

constexpr std::chrono::milliseconds kCommandLimit(60000);  // generous: sanitizers, busy machine

using Result = CliResult;

Result runCli(std::vector<std::string> args) {
    args.insert(args.begin(), QUILLON_CLI);
    return runToEnd(args, kCommandLimit);
}

// Named per process: several checkouts on one machine may run this test at once.
std::string tempName(const std::string &name) {
    return "quillon_hostile_" + std::to_string(getpid()) + "_" + name;
}

std::string temp(const std::string &name) {
    return ::testing::TempDir() + tempName(name);
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t lines(const std::string &text) {
    size_t n = 0;
    for (const char c : text) {
        n += c == '\n' ? 1 : 0;
    }
    return n;
}

bool hasControlCharacters(const std::string &text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\n') || u == 0x7f) {
            return true;
        }
    }
    return false;
}

// A small closed recording of one scanner whose identity is `serial`.
std::string writeRecording(const std::string &name, const std::string &serial) {
    const std::string path = temp(name);
    recording::ScanRecorder recorder;
    EXPECT_TRUE(recorder.open(path, {true, "quillon test"}));
    recording::ScannerIdentity identity;
    identity.known = true;
    identity.model = "TAVI-S1";
    identity.serial = serial;
    identity.address = "tavi://127.0.0.1:2104";
    const int scanner = recorder.addScanner(identity);
    LaserScan scan{-1.0f, 1.0f, 0.0f, 30.0f, std::vector<float>(16, 2.0f), {}};
    for (uint64_t i = 0; i < 3; ++i) {
        const int64_t at = 1765800000000000000 + static_cast<int64_t>(i) * 100000000;
        recorder.record(scanner, scan, i, at, at);
    }
    recorder.recordOutage(1765800000000000000, 1765800001000000000, "lost\n\x1b[31mforged");
    EXPECT_TRUE(recorder.close()) << recorder.error();
    return path;
}

}  // namespace

TEST(CliHostileInput, NoCommandWritesOverItsInputFile) {
    const std::string recordingFile = writeRecording("input.mcap", "SIM-000001");
    const std::string before = slurp(recordingFile);
    const std::string link = temp("link.mcap");
    const std::string hardLink = temp("hard.mcap");
    std::remove(link.c_str());
    std::remove(hardLink.c_str());
    ASSERT_EQ(symlink(recordingFile.c_str(), link.c_str()), 0);
    ASSERT_EQ(::link(recordingFile.c_str(), hardLink.c_str()), 0);
    const std::string config = temp("publish.yaml");
    std::ofstream(config) << "frame_id: laser\n";
    const std::string configBefore = slurp(config);

    const std::vector<std::vector<std::string>> cases = {
        {"export", recordingFile, "--csv", "-o", recordingFile},
        {"export", recordingFile, "--csv", "-o", link},
        {"export", link, "--csv", "-o", hardLink},
        {"export", recordingFile, "--csv", "-o",
         ::testing::TempDir() + "./" + tempName("input.mcap")},
        {"publish", "--config", config, "--record", config},
    };
    for (const auto &args : cases) {
        const Result r = runCli(args);
        EXPECT_EQ(r.code, 2) << args[0] << " " << args.back() << ": " << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
    }
    EXPECT_EQ(slurp(recordingFile), before);
    EXPECT_EQ(slurp(config), configBefore);
    // Another file is written as before.
    const std::string csv = temp("out.csv");
    EXPECT_EQ(runCli({"export", link, "--csv", "-o", csv}).code, 0);
    EXPECT_EQ(lines(slurp(csv)), 1u + 3u * 16u);
    std::remove(link.c_str());
    std::remove(hardLink.c_str());
}

TEST(CliHostileInput, SizesAndTimesAreBounded) {
    // A firmware image larger than any scanner's, kept sparse.
    const std::string huge = temp("huge.bin");
    {
        std::ofstream(huge) << "x";
        ASSERT_EQ(truncate(huge.c_str(), 65 * 1024 * 1024), 0);
    }
    const struct {
        std::vector<std::string> args;
        int code;
        const char *says;
    } cases[] = {
        {{"firmware", "tavi://127.0.0.1:1", "/dev/zero", "--yes"}, 2, "not a regular file"},
        {{"firmware", "tavi://127.0.0.1:1", huge, "--yes"}, 2, "more than a firmware image has"},
        {{"stream", "tavi://127.0.0.1:1", "--seconds", "nan"}, 2, "not a finite number"},
        {{"publish", "tavi://127.0.0.1:1", "--seconds", "nan"}, 2, "not a finite number"},
        {{"list", "--seconds", "NaN"}, 2, "not a finite number"},
        {{"stream", "tavi://127.0.0.1:1", "--seconds", "inf"}, 2, "--seconds"},
        // 30 million rays in 4 kB: one scan may have 65,536.
        {{"export", QUILLON_MCAP_REGRESSIONS "/thirty_million_rays", "--csv", "-o", "/dev/null"},
         1,
         "more than 65536 rays"},
        {{"summary", QUILLON_MCAP_REGRESSIONS "/thirty_million_rays"}, 1, "more than 65536 rays"},
    };
    for (const auto &c : cases) {
        const Result r = runCli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args[1] << ": " << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    std::remove(huge.c_str());
    // Log times on both sides of the signed range: read, with the time going backwards.
    const Result r = runCli({"summary", QUILLON_MCAP_REGRESSIONS "/log_times_across_the_sign"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("scans:     2 of 8 samples"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("duration:  -9223372036.855 s"), std::string::npos) << r.out;
}

TEST(CliHostileInput, RosNamesAsRos2ChecksThem) {
    const struct {
        std::vector<std::string> args;
        const char *says;
    } cases[] = {
        {{"--topic", "/a__b"}, "has \"__\""},
        {{"--topic", "/" + std::string(299, 'a')}, "longer than 247 characters"},
        {{"--topic", "/" + std::string(65526, 'a')}, "longer than 247 characters"},
        {{"--topic", "/scan", "--frame-id", "base\nlaser"}, "--frame-id \"base\\nlaser\""},
        {{"--topic", "/scan", "--frame-id", "/laser"}, "starts with \"/\""},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args{"publish", "tavi://127.0.0.1:1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = runCli(args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_LT(r.err.size(), 400u);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// A scanner reporting a serial number with a line break and terminal commands, and a recording
// holding such texts: printed with the characters escaped, one line stays one line.
TEST(CliHostileInput, TextFromScannersAndRecordingsIsPrintedSafely) {
    const std::string evil = "EVIL\nquillon-cli: forged line\x1b[2J\x1b]0;title\x07";
    tavi_sim::SimOptions options;
    options.port = 0;
    options.bootloaderPort = 0;
    options.serial = evil;
    tavi_sim::Simulator sim(options);
    sim.start();
    const std::string device = "tavi://127.0.0.1:" + std::to_string(sim.port());

    const std::string live = temp("evil-live.mcap");
    std::remove(live.c_str());
    Result r = runCli({"info", device});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("EVIL\\nquillon-cli: forged line\\x1b[2J\\x1b]0;title\\x07"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(hasControlCharacters(r.out));
    EXPECT_EQ(r.out.find("\nquillon-cli: forged"), std::string::npos);
    r = runCli({"stream", device, "--seconds", "1", "--record", live});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(hasControlCharacters(r.out + r.err));
    sim.stop();

    for (const std::string &file : {live, writeRecording("evil.mcap", evil)}) {
        r = runCli({"summary", file});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("EVIL\\nquillon-cli: forged line\\x1b[2J"), std::string::npos)
            << r.out;
        EXPECT_FALSE(hasControlCharacters(r.out)) << r.out;
        EXPECT_EQ(r.out.find("\nquillon-cli: forged"), std::string::npos);
    }
    EXPECT_NE(r.out.find("lost\\n\\x1b[31mforged"), std::string::npos) << r.out;
}
