#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "sdk/tavi/discovery/SocketWatch.h"

using tavi_sdk::SocketWatch;

namespace {

TEST(SocketWatch, WaitsOnDescriptorsAboveTheSelectLimit) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const int high = FD_SETSIZE + 100;
    if (limit.rlim_cur <= static_cast<rlim_t>(high)) {
        if (limit.rlim_max <= static_cast<rlim_t>(high)) {
            GTEST_SKIP() << "the descriptor limit is too low for a descriptor above FD_SETSIZE";
        }
        limit.rlim_cur = high + 1;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(dup2(pair[0], high), high);

    SocketWatch watch;
    ASSERT_TRUE(watch.add(high));
    EXPECT_TRUE(watch.waitReadable(std::chrono::milliseconds(1)).empty());
    ASSERT_EQ(write(pair[1], "x", 1), 1);
    EXPECT_EQ(watch.waitReadable(std::chrono::milliseconds(10000)), std::vector<int>{high});
    close(high);
    close(pair[0]);
    close(pair[1]);
}

// More sockets than the 64 that a Windows select() set holds: each is watched, once.
TEST(SocketWatch, WatchesSeventySocketsEachOnce) {
    SocketWatch watch;
    EXPECT_FALSE(watch.add(-1));
    std::vector<std::array<int, 2>> pairs(70);
    for (auto &pair : pairs) {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair.data()), 0);
        ASSERT_TRUE(watch.add(pair[0]));
    }
    EXPECT_TRUE(watch.add(pairs[0][0]));  // already in
    EXPECT_EQ(watch.size(), pairs.size());
    for (std::size_t last : {pairs.size() - 1, std::size_t(0)}) {
        ASSERT_EQ(write(pairs[last][1], "x", 1), 1);
        EXPECT_EQ(watch.waitReadable(SocketWatch::kForever), std::vector<int>{pairs[last][0]});
        char byte;
        ASSERT_EQ(read(pairs[last][0], &byte, 1), 1);
    }
    watch.remove(pairs[0][0]);
    EXPECT_FALSE(watch.contains(pairs[0][0]));
    for (auto &pair : pairs) {
        close(pair[0]);
        close(pair[1]);
    }
}

// Another thread ends a wait that has no time-out at once, and a wake-up given before the wait
// is not lost.
TEST(SocketWatch, AWakeUpEndsAWaitWithoutTimeOut) {
    SocketWatch watch;
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_TRUE(watch.add(pair[0]));
    watch.wake();
    EXPECT_TRUE(watch.waitReadable(SocketWatch::kForever).empty());
    std::thread waker([&watch] { watch.wake(); });
    EXPECT_TRUE(watch.waitReadable(SocketWatch::kForever).empty());
    waker.join();
    // The wake-up is used up: the next wait lasts its time-out (a left-over one would spin).
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(watch.waitReadable(std::chrono::milliseconds(50)).empty());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    close(pair[0]);
    close(pair[1]);
}

}  // namespace
