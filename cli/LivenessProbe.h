#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Asks a scanner a cheap question on a thread of its own, at most once a second while asked
// to, so that a stalled stream can be told apart from a scanner that stopped answering
// without waiting for a request time-out on the thread that reports.
class LivenessProbe {
public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict { Unknown, Answers, Silent };

    // A question that has not been answered within this long counts as unanswered.
    static constexpr std::chrono::milliseconds kAnswerLimit{1000};

    // `ask` returns true when the scanner answered; it runs on the probe's thread.
    explicit LivenessProbe(std::function<bool()> ask);
    ~LivenessProbe();
    LivenessProbe(const LivenessProbe &) = delete;
    LivenessProbe &operator=(const LivenessProbe &) = delete;

    // Start or stop asking.
    void setWanted(bool wanted);
    // What the questions asked after `since` tell, at `now`.
    Verdict verdictSince(Clock::time_point since, Clock::time_point now) const;

private:
    void run();

    std::function<bool()> ask_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool wanted_ = false;
    bool stopping_ = false;
    bool pending_ = false;
    Clock::time_point askedAt_{};     // the question in hand, or the last one
    Clock::time_point answeredAt_{};  // sending time of the last answered question
    Clock::time_point failedAt_{};    // sending time of the last unanswered question
    std::thread thread_;
};
