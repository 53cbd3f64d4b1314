// quillon-cli records a simulator's stream, is killed with SIGKILL mid-run, and the file still
// has every scan written before the kill: `summary` and `export` read it, and the simulator replays
// it so that the same scans arrive through the device library. Damaged and foreign files get one
// line.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/GenericDevice.h"
#include "core/GenericDeviceInfo.h"
#include "core/recording/RecordingReader.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/transport/NetworkLocation.h"
#include "tools/tavi_sim/Simulator.h"

// Runs the command-line program as a child process and judges it by its exit code, its output and
// the files it leaves. Commands that finish by themselves go through runCli, which waits for the
// child and collects its output; the recorder is started with spawnCli directly, because the test
// needs its pid to kill it. The scans read back after the kill are the reference for the rest of
// that test: the summary's count and the replayed stream are both compared with them.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Per process: every worktree on a shared machine runs this test with the same temp directory.
std::string tempPath(const std::string &name) {
    return ::testing::TempDir() + "quillon_cli_recording_" + std::to_string(getpid()) + "_" + name;
}

// The files above go when the tests end, so that runs do not pile them up.
struct TempFiles : ::testing::Environment {
    // Results of remove are ignored, so a file that a filtered run never created does no harm. A
    // test that writes a new temp file has to add its name here.
    void TearDown() override {
        for (const char *name : {"live.mcap", "rec.out", "rec.err", "two.csv", "notes.txt",
                                 "stdout.txt", "stderr.txt"}) {
            std::remove(tempPath(name).c_str());
        }
    }
};
::testing::Environment *const kTempFiles = ::testing::AddGlobalTestEnvironment(new TempFiles);

std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts quillon-cli with `args`, standard output and error to files.
pid_t spawnCli(const std::vector<std::string> &args, const std::string &out,
               const std::string &err) {
    std::vector<std::string> all{QUILLON_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // argv points into the strings of `all`, so `all` must not change between here and the spawn.
    for (auto &a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC drops the output of an earlier run, since runCli uses the same two files each time.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number and not a pid, so a failure becomes -1, which callers
    // catch with a check for pid > 0.
    return rc == 0 ? pid : -1;
}

struct CliRun {
    // Stays -1 when the child could not be started or was ended by a signal, so a crash matches no
    // expected exit code.
    int code = -1;
    std::string out;
    std::string err;
};

CliRun runCli(const std::vector<std::string> &args) {
    const std::string out = tempPath("stdout.txt");
    const std::string err = tempPath("stderr.txt");
    CliRun run;
    const pid_t pid = spawnCli(args, out, err);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.code = WEXITSTATUS(status);
    }
    // Read only after the wait, when the child has written everything.
    run.out = slurp(out);
    run.err = slurp(err);
    return run;
}

// Complete scans in a recording that may still be growing.
std::vector<recording::RecordedScan> scansIn(const std::string &path) {
    std::vector<recording::RecordedScan> scans;
    recording::RecordingReader reader;
    // A file that does not exist yet gives an empty list, which lets the caller poll before the
    // recorder has created it.
    if (!reader.open(path)) {
        return scans;
    }
    recording::RecordedScan scan;
    // Anything but a complete scan ends the loop, so a record cut off at the end of the file is
    // left out and the scans before it are kept.
    while (reader.next(scan) == recording::RecordingReader::Next::Scan) {
        scans.push_back(scan);
    }
    return scans;
}

size_t lines(const std::string &text) {
    size_t n = 0;
    for (char c : text) {
        n += c == '\n' ? 1 : 0;
    }
    return n;
}

TEST(CliRecording, KilledRecorderKeepsEveryScanAndTheRecordingReplays) {
    tavi_sim::SimOptions options;
    options.port = 0;
    options.bootloaderPort = 0;
    options.scanFrequency = 30;
    tavi_sim::Simulator live(options);
    live.start();
    const std::string file = tempPath("live.mcap");
    // A leftover file under the same name would let old scans count towards the 20.
    std::remove(file.c_str());
    const std::string device = "tavi://127.0.0.1:" + std::to_string(live.port());
    const pid_t recorder =
        spawnCli({"stream", device, "--record", file}, tempPath("rec.out"), tempPath("rec.err"));
    ASSERT_GT(recorder, 0);

    // Kill it once the file holds 20 scans (bounded wait, generous for a loaded machine).
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (scansIn(file).size() < 20 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(kill(recorder, SIGKILL), 0);
    int status = 0;
    // Once the child is reaped nothing writes to the file any more, so the list read next is
    // final. It may hold more than 20 scans, as recording went on between the last poll and the
    // kill.
    ASSERT_EQ(waitpid(recorder, &status, 0), recorder);
    const auto recorded = scansIn(file);
    ASSERT_GE(recorded.size(), 20u) << slurp(tempPath("rec.err"));
    live.stop();

    const CliRun summary = runCli({"summary", file});
    EXPECT_EQ(summary.code, 0) << summary.err;
    EXPECT_NE(summary.out.find("scans:     " + std::to_string(recorded.size()) +
                               " of 2304 samples, with intensities"),
              std::string::npos)
        << summary.out;
    // SIGKILL cannot be caught, so the recorder had no chance to finish the file.
    EXPECT_NE(summary.out.find("closed:    no"), std::string::npos) << summary.out;
    EXPECT_NE(summary.out.find(device), std::string::npos) << summary.out;

    const std::string csv = tempPath("two.csv");
    const CliRun exported =
        runCli({"export", file, "--csv", "--from", "1", "--to", "2", "-o", csv});
    EXPECT_EQ(exported.code, 0) << exported.err;
    const std::string rows = slurp(csv);
    // One header line plus scans 1 and 2, both ends included: 1 + 2 * 2304 = 4609 lines.
    EXPECT_EQ(lines(rows), 1u + 2u * 2304u);
    // rfind with position 0 matches only at the start of the text; the first data row must belong
    // to scan 1.
    EXPECT_EQ(rows.rfind("scan,time,angle,range,x,y,intensity\n1,", 0), 0u);

    // The simulator replays the recording; a client receives the same scans.
    tavi_sim::SimOptions replayOptions = options;
    replayOptions.replayFile = file;
    tavi_sim::Simulator replay(replayOptions);
    replay.start();
    const auto location = tavi_sdk::NetworkLocation::fromHostOrder(0x7F000001, replay.port());
    tavi_sdk::DeviceInfo info("replay", &location);
    GenericDevice client{GenericDeviceInfo(info)};
    ASSERT_TRUE(client.open());
    for (size_t i = 0; i < recorded.size(); ++i) {
        LaserScan scan{};
        ASSERT_TRUE(client.readLaserScan(scan)) << i;
        // Stops the test on a size mismatch, as the memcmp below would otherwise read past the
        // shorter array.
        ASSERT_EQ(scan.ranges.size(), recorded[i].scan.ranges.size());
        // Compares bits, not values, so a NaN range would equal itself here, which it does not
        // under ==.
        EXPECT_EQ(
            std::memcmp(scan.ranges.data(), recorded[i].scan.ranges.data(), 4 * scan.ranges.size()),
            0)
            << "scan " << i;
        EXPECT_EQ(scan.intensities, recorded[i].scan.intensities) << "scan " << i;
    }
    client.close(false);
}

TEST(CliRecording, ForeignAndDamagedFilesGetOneErrorLine) {
    const std::string text = tempPath("notes.txt");
    // The temporary stream is destroyed at the end of this statement, so the text is on disk
    // before the program opens it.
    std::ofstream(text) << "not a recording\n";
    const CliRun foreign = runCli({"summary", text});
    EXPECT_EQ(foreign.code, 1);
    EXPECT_EQ(foreign.err, "quillon-cli: " + text + " is not an MCAP recording\n");
    const CliRun missing = runCli({"export", tempPath("nothing.mcap"), "--csv"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(lines(missing.err), 1u);
    EXPECT_NE(missing.err.find("No such file"), std::string::npos) << missing.err;
    const CliRun backwards = runCli({"export", text, "--csv", "--from", "5", "--to", "2"});
    // The file is the same foreign one that gave code 1 above, so code 2 shows that the reversed
    // range is refused before the file's content matters.
    EXPECT_EQ(backwards.code, 2) << backwards.err;
}

}  // namespace
