#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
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
    EXPECT_TRUE(watch.waitReadable(std::chrono::microseconds(1000)).empty());
    ASSERT_EQ(write(pair[1], "x", 1), 1);
    EXPECT_EQ(watch.waitReadable(std::chrono::microseconds(1000000)), std::vector<int>{high});
    close(high);
    close(pair[0]);
    close(pair[1]);
}

TEST(SocketWatch, HoldsEachSocketOnceAndAtMostSixtyFour) {
    SocketWatch watch;
    EXPECT_FALSE(watch.add(-1));
    for (int fd = 100; fd < 100 + static_cast<int>(SocketWatch::kCapacity); ++fd) {
        ASSERT_TRUE(watch.add(fd));
    }
    EXPECT_TRUE(watch.add(100));  // already in
    EXPECT_FALSE(watch.add(500));
    EXPECT_EQ(watch.size(), SocketWatch::kCapacity);
    watch.remove(100);
    EXPECT_FALSE(watch.contains(100));
    EXPECT_TRUE(watch.add(500));
}

}  // namespace
