// The wait for a restarted scanner against the newer family's simulator on loopback: it finds
// the scanner once it is back, ends when its deadline has passed, and ends at once when
// cancelled from another thread (the firmware dialog closed while it waits).

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "core/connections/ScannerReturnWait.h"
#include "tests/core/LoopbackDevices.h"
#include "tests/core/SimulatorPorts.h"
#include "tools/tavi_sim/Simulator.h"

namespace {

using namespace std::chrono_literals;
using Clock = ScannerReturnWait::Clock;

// Counts the tries that found the scanner away; the test waits on the count.
class Misses {
public:
    void operator()() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    bool reach(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 30s, [&] { return count_ >= count; });
    }
    int count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

struct WaitBench {
    // Nothing listens here until the test starts a simulator on it.
    const uint16_t port = closedTcpPort();
    ScannerReturnWait wait;
    Misses misses;

    std::future<std::unique_ptr<GenericDevice>> start(Clock::time_point deadline) {
        return std::async(std::launch::async, [this, deadline] {
            return wait.run(taviOnLoopback(port), deadline, [this] { misses(); });
        });
    }
};

TEST(ScannerReturnWaitTest, FindsTheScannerOnceItIsBack) {
    WaitBench bench;
    auto result = bench.start(Clock::now() + 10min);
    ASSERT_TRUE(bench.misses.reach(2)) << "the wait did not try again";
    tavi_sim::SimOptions options;
    options.port = bench.port;
    tavi_sim::Simulator scanner(options);
    scanner.start();
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    const std::unique_ptr<GenericDevice> device = result.get();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->isOpen());
    EXPECT_FALSE(device->querySerial().empty()) << "requests are answered";
}

TEST(ScannerReturnWaitTest, EndsOnceItsDeadlineHasPassed) {
    WaitBench bench;
    const Clock::time_point deadline = Clock::now() + 1s;
    auto result = bench.start(deadline);
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(result.get());
    EXPECT_GE(Clock::now(), deadline) << "gave up early";
    EXPECT_GE(bench.misses.count(), 2) << "tried only once";
}

TEST(ScannerReturnWaitTest, ACancelEndsTheWaitAtOnceAndEveryLaterOne) {
    WaitBench bench;
    auto result = bench.start(Clock::now() + 10min);
    ASSERT_TRUE(bench.misses.reach(1));
    bench.wait.cancel();
    // Far sooner than the deadline: within the one try that may be under way.
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(result.get());
    EXPECT_TRUE(bench.wait.cancelled());
    const int misses = bench.misses.count();
    EXPECT_FALSE(bench.start(Clock::now() + 10min).get());
    EXPECT_EQ(bench.misses.count(), misses) << "a cancelled wait tried again";
}

}  // namespace
