// One stream per topic (or serial number), shared by `publish` and the window's robot view:
// the first holds it while it streams, a newcomer is refused then and takes over once the
// first is lost; and when a scanner that does not answer is looked up again.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/connections/LookUpSchedule.h"
#include "core/connections/TopicClaims.h"

namespace {

using State = ScannerStream::State;
using namespace std::chrono_literals;

ScannerStream::Status status(State state, double sinceLastScan = 0, std::string reason = {}) {
    ScannerStream::Status s;
    s.state = state;
    s.health.sinceLastScan = sinceLastScan;
    s.reason = std::move(reason);
    return s;
}

class Claimant : public TopicClaimant {
public:
    explicit Claimant(std::string label) { status_.label = std::move(label); }
    ScannerStream::Status streamStatus() const override { return status_; }
    void set(const ScannerStream::Status &s) {
        const std::string label = status_.label;
        status_ = s;
        status_.label = label;
    }

private:
    ScannerStream::Status status_;
};

TEST(TopicClaimsTest, AHolderKeepsItsClaimWhileItStreamsOrFirstConnects) {
    const struct {
        const char *what;
        ScannerStream::Status status;
        bool holds;
    } cases[] = {
        {"streaming", status(State::Streaming, 0.1), true},
        {"streaming, quiet for a second", status(State::Streaming, 1.0), false},
        {"first connection under way", status(State::Connecting), true},
        {"first connection failed", status(State::Connecting, 0, "connection refused"), false},
        {"lost, reconnecting", status(State::Reconnecting, 5, "stream stalled"), false},
        {"stopped", status(State::Stopped), false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TopicClaims::holds(c.status), c.holds) << c.what;
    }
}

TEST(TopicClaimsTest, FirstKeepsTheTopicUntilItIsLostThenTheNewcomerTakesItOver) {
    TopicClaims claims;
    Claimant first("tavi://10.0.0.5:2104"), second("tavi://10.0.0.9:2104");
    first.set(status(State::Streaming, 0.1));
    second.set(status(State::Streaming, 0.1));
    ScannerStream::Status held;
    EXPECT_TRUE(claims.claim(first, "/scan", held));
    EXPECT_TRUE(claims.claim(first, "/scan", held));  // its own
    EXPECT_FALSE(claims.claim(second, "/scan", held));
    EXPECT_EQ(held.label, "tavi://10.0.0.5:2104");
    EXPECT_TRUE(claims.claim(second, "/other", held));
    EXPECT_TRUE(claims.takeMoved().empty());

    first.set(status(State::Reconnecting, 4, "stream stalled"));
    EXPECT_TRUE(claims.claim(second, "/scan", held));
    const std::vector<TopicClaims::Moved> moved = claims.takeMoved();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].first, &first);
    EXPECT_EQ(moved[0].second, &second);
    EXPECT_TRUE(claims.takeMoved().empty());
    // The first back again: the topic is the newcomer's now.
    first.set(status(State::Streaming, 0.1));
    EXPECT_FALSE(claims.claim(first, "/scan", held));
    EXPECT_EQ(held.label, "tavi://10.0.0.9:2104");

    // A claimant forgotten holds nothing, and no move names it.
    second.set(status(State::Reconnecting, 4, "stream stalled"));
    EXPECT_TRUE(claims.claim(first, "/scan", held));
    claims.forget(&second);
    EXPECT_TRUE(claims.takeMoved().empty());
    claims.forget(&first);
    second.set(status(State::Streaming, 0.1));
    EXPECT_TRUE(claims.claim(second, "/scan", held));
    EXPECT_TRUE(claims.takeMoved().empty());
}

TEST(LookUpScheduleTest, LooksUpAfterTwoSecondsThenDoublingUpToEightAndAfreshOnceStreaming) {
    const LookUpSchedule::Clock::time_point t0{std::chrono::hours(1)};
    LookUpSchedule lookUps;
    lookUps.start(t0);
    EXPECT_FALSE(lookUps.due(t0));
    EXPECT_FALSE(lookUps.due(t0 + 1999ms));
    std::vector<std::chrono::milliseconds> at;
    for (auto t = t0; t <= t0 + 40s; t += 100ms) {
        if (lookUps.due(t))
            at.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(t - t0));
    }
    const std::vector<std::chrono::milliseconds> expected = {2s, 4s, 8s, 16s, 24s, 32s, 40s};
    EXPECT_EQ(at, expected);

    // Streaming again: a loss after the last wait has passed is looked up at once, then two
    // seconds later.
    lookUps.streaming();
    const auto lost = t0 + 60s;
    EXPECT_TRUE(lookUps.due(lost));
    EXPECT_FALSE(lookUps.due(lost + 1900ms));
    EXPECT_TRUE(lookUps.due(lost + 2s));
    // A fresh schedule is due at once.
    EXPECT_TRUE(LookUpSchedule().due(t0));
}

}  // namespace
