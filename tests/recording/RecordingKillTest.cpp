// A recorder killed with SIGKILL in the middle of its run leaves a file from which every scan
// that had reached the file reads back bit for bit.

#include <csignal>
#include <cstdio>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/recording/RecordingReader.h"
#include "tests/recording/SyntheticScans.h"

extern char **environ;

namespace {

TEST(RecordingKill, EveryScanWrittenBeforeKillReadsBack) {
    const std::string path = ::testing::TempDir() + "quillon_recording_killed.mcap";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = RECORDING_WRITER_CHILD;
    char *argv[] = {program.data(), const_cast<char *>(path.c_str()), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    // Kill it while it writes, once it reported 300 scans in the file.
    FILE *lines = fdopen(out[0], "r");
    long reported = -1;
    char line[64];
    while (reported < 300 && std::fgets(line, sizeof line, lines)) {
        reported = std::atol(line);
    }
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::fclose(lines);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the recorder ended by itself before the kill";
    ASSERT_GE(reported, 300);

    recording::RecordingReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error();
    recording::RecordedScan scan;
    uint64_t k = 0;
    recording::RecordingReader::Next next;
    std::string why;
    while ((next = reader.next(scan)) == recording::RecordingReader::Next::Scan) {
        ASSERT_TRUE(sameAfterRoundTrip(scan, syntheticScan(k), Tavi, why))
            << "scan " << k << ": " << why;
        ++k;
    }
    EXPECT_GE(k, static_cast<uint64_t>(reported));
    EXPECT_FALSE(reader.closedCleanly());
    if (next == recording::RecordingReader::Next::Error) {
        // Killed in the middle of writing a chunk: only that chunk is lost.
        EXPECT_EQ(reader.status(), recording::RecordingReader::Status::Truncated) << reader.error();
    }
    std::remove(path.c_str());
}

}  // namespace
