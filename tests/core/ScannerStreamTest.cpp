// One scanner streamed through the shared scanner management against both simulators on
// loopback: complete scans with increasing stamps and a plausible period, one event per
// transition, and a power cycle (simulator stopped, a new one started on the same port) after
// which the same stream delivers again by itself.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/DeviceAddress.h"
#include "core/LaserScan.h"
#include "core/connections/ScannerStream.h"
#include "tests/core/SimulatorPorts.h"
#include "tools/orva20_sim/Simulator.h"
#include "tools/tavi_sim/Simulator.h"

namespace {

using namespace std::chrono_literals;
// Upper bound for each wait, not a delay: waitFor returns as soon as its condition holds, so a
// generous value costs time only when the test fails.
constexpr auto kDeadline = 30s;

// A simulator of either family on loopback that can be powered off and on at the same port.
class SimulatedScanner {
public:
    // The port is chosen below the ephemeral range: while the scanner is off no socket bound
    // to port 0 (a reconnect's own among them) can take it, so it starts again there.
    explicit SimulatedScanner(DeviceFamily family)
        : family_(family), port_(family == Tavi ? closedTcpPort() : freeUdpPort()) {
        if (family == Legacy) {
            dataPort_ = freeUdpPort();
        }
        powerOn();
    }
    void powerOn() {
        if (family_ == Tavi) {
            tavi_sim::SimOptions options;
            options.port = port_;
            options.scanFrequency = 30;
            tavi_ = std::make_unique<tavi_sim::Simulator>(options);
            tavi_->start();
            port_ = tavi_->port();
        } else {
            orva20_sim::SimulatorConfig config;
            config.bindAddress = "127.0.0.1";
            config.commandPort = port_;
            config.peerAddress = "127.0.0.1";
            config.dataPort = dataPort_;
            config.pointsPerPacket = 32;
            config.scanRate = 20.0;
            legacy_ = std::make_unique<orva20_sim::Simulator>(config);
            legacy_->start();
            port_ = legacy_->commandPort();
        }
    }
    // Blocks keep coming, but never the last one of a scan.
    void trickle(bool on) {
        if (tavi_) {
            tavi_->faults().trickle = on;
        } else {
            orva20_sim::SimulatorFaults faults;
            faults.trickleStream = on;
            legacy_->setFaults(faults);
        }
    }
    tavi_sim::Simulator *tavi() { return tavi_.get(); }
    void powerOff() {
        tavi_.reset();
        legacy_.reset();
    }
    std::string address() const {
        return (family_ == Tavi ? "tavi://127.0.0.1:" : "orva20://127.0.0.1:") +
               std::to_string(port_);
    }

private:
    DeviceFamily family_;
    uint16_t port_ = 0;
    uint16_t dataPort_ = 0;
    std::unique_ptr<tavi_sim::Simulator> tavi_;
    std::unique_ptr<orva20_sim::Simulator> legacy_;
};

// What the stream told, kept for the test to wait on.
struct Observer {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    std::vector<ScannerStream::Event::Kind> kinds;
    std::vector<int64_t> stamps;
    // rays and period hold the latest scan's values, while stamps and events grow for the whole
    // test.
    size_t rays = 0;
    double period = 0;

    void onScan(const ScannerStream::Scan &scan) {
        std::lock_guard<std::mutex> lock(mutex);
        stamps.push_back(scan.stampNs);
        rays = scan.scan.ranges.size();
        period = scan.periodSeconds;
        changed.notify_all();
    }
    // The transitions; where the stamps come from is told beside them, when the clock model
    // has learned the scanner's clock.
    void onEvent(const ScannerStream::Event &event) {
        std::lock_guard<std::mutex> lock(mutex);
        if (event.kind == ScannerStream::Event::Kind::Stamps) {
            return;
        }
        events.push_back(event.line);
        kinds.push_back(event.kind);
        changed.notify_all();
    }
    // Also for conditions on the stream's status, which change without telling: looked at
    // again at least every 50 ms.
    bool waitFor(const std::function<bool()> &done) {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        std::unique_lock<std::mutex> lock(mutex);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            changed.wait_for(lock, 50ms);
        }
        return true;
    }
    bool endsWith(const std::string &suffix) {
        return !events.empty() && events.back().size() >= suffix.size() &&
               events.back().compare(events.back().size() - suffix.size(), suffix.size(), suffix) ==
                   0;
    }
};

// A stream of the scanner at `address`, started, with what it tells kept in `seen`.
struct StreamUnderTest {
    explicit StreamUnderTest(const std::string &address)
        : stream(
              parsed(address), [this](const ScannerStream::Scan &s) { seen.onScan(s); },
              [this](const ScannerStream::Event &event) { seen.onEvent(event); }) {
        stream.start();
    }
    static DeviceAddress parsed(const std::string &text) {
        DeviceAddress address;
        std::string error;
        EXPECT_TRUE(DeviceAddress::parse(text, address, error)) << error;
        return address;
    }
    Observer seen;
    ScannerStream stream;
};

}  // namespace

class ScannerStreamTest : public ::testing::TestWithParam<DeviceFamily> {};

TEST_P(ScannerStreamTest, StreamsAndComesBackAfterAPowerCycle) {
    SimulatedScanner scanner(GetParam());
    StreamUnderTest under(scanner.address());
    Observer &seen = under.seen;
    ScannerStream &stream = under.stream;

    ASSERT_TRUE(seen.waitFor([&] { return seen.stamps.size() >= 10; }));
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        ASSERT_EQ(seen.events.size(), 1u);
        EXPECT_NE(seen.events[0].find(": streaming ("), std::string::npos) << seen.events[0];
        EXPECT_EQ(seen.rays, GetParam() == Tavi ? 8u * 288 : 24u * 32);
        // 30 Hz and 20 Hz; the estimate starts from the nominal period and follows.
        EXPECT_NEAR(seen.period, GetParam() == Tavi ? 1.0 / 30 : 1.0 / 20, 0.02);
        for (size_t i = 1; i < seen.stamps.size(); ++i) {
            EXPECT_GT(seen.stamps[i], seen.stamps[i - 1]);
        }
    }
    EXPECT_EQ(stream.status().state, ScannerStream::State::Streaming);

    scanner.powerOff();
    ASSERT_TRUE(seen.waitFor([&] { return seen.endsWith("; reconnecting"); }));
    EXPECT_EQ(stream.status().state, ScannerStream::State::Reconnecting);
    scanner.powerOn();
    ASSERT_TRUE(seen.waitFor([&] { return seen.endsWith(": scans again"); }));
    const size_t before = [&] {
        std::lock_guard<std::mutex> lock(seen.mutex);
        return seen.stamps.size();
    }();
    ASSERT_TRUE(seen.waitFor([&] { return seen.stamps.size() >= before + 5; }));
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        EXPECT_EQ(seen.events.size(), 3u);  // streaming, lost, again: nothing in between
    }
    const ScannerStream::Status status = stream.status();
    EXPECT_EQ(status.outages, 1u);
    EXPECT_FALSE(status.serial.empty());
    stream.stop();
    EXPECT_EQ(stream.status().state, ScannerStream::State::Stopped);
}

// A scanner that sends blocks that never complete a scan, from the first connection on, is a
// stalled stream: the stream says so once, reconnects, and scans again once whole scans come.
TEST_P(ScannerStreamTest, ATricklingScannerIsReconnected) {
    SimulatedScanner scanner(GetParam());
    scanner.trickle(true);
    StreamUnderTest under(scanner.address());
    Observer &seen = under.seen;
    ScannerStream &stream = under.stream;
    ASSERT_TRUE(seen.waitFor([&] { return !seen.events.empty(); }));
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        EXPECT_EQ(seen.kinds[0], ScannerStream::Event::Kind::Lost);
        EXPECT_EQ(seen.events[0],
                  scanner.address() + ": stream stalled: no scan for 3 s; reconnecting");
        EXPECT_TRUE(seen.stamps.empty());
    }
    EXPECT_EQ(stream.status().state, ScannerStream::State::Reconnecting);
    scanner.trickle(false);
    ASSERT_TRUE(seen.waitFor([&] { return seen.endsWith(": scans again"); }));
    ASSERT_TRUE(seen.waitFor([&] { return seen.stamps.size() >= 5; }));
    EXPECT_EQ(stream.status().outages, 1u);
}

// While the scanner does not answer at all its address is probed at the short interval, however
// long it is off, so that it streams again soon after it is back; a scanner that answers and
// refuses to stream is left alone for longer and longer.
TEST(ScannerStreamRetryTest, ASilentAddressIsProbedOftenAndARefusalBacksOff) {
    SimulatedScanner scanner(Tavi);
    StreamUnderTest under(scanner.address());
    Observer &seen = under.seen;
    ScannerStream &stream = under.stream;
    ASSERT_TRUE(seen.waitFor([&] { return !seen.stamps.empty(); }));

    scanner.powerOff();
    ASSERT_TRUE(seen.waitFor([&] { return stream.status().attempts >= 6; }));
    EXPECT_EQ(stream.status().retry, ScannerStream::kFirstRetry);
    scanner.powerOn();
    ASSERT_TRUE(seen.waitFor([&] { return seen.endsWith(": scans again"); }));

    EXPECT_EQ(scanner.tavi()->command("error -32603 scan/startStreaming"), "ok");
    EXPECT_EQ(scanner.tavi()->command("drop"), "ok");
    ASSERT_TRUE(seen.waitFor([&] { return stream.status().attempts >= 4; }));
    EXPECT_GE(stream.status().retry, 4 * ScannerStream::kFirstRetry);
    EXPECT_LE(stream.status().retry, ScannerStream::kLongestRetry);
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, ScannerStreamTest, ::testing::Values(Tavi, Legacy),
                         [](const auto &info) {
                             // Names the instances by family, so that a failure reads as Tavi or
                             // Legacy instead of an index.
                             return std::string(info.param == Tavi ? "Tavi" : "Legacy");
                         });
