/*
 * A worker thread puts the question while it is wanted and notes when each one was sent and how it
 * ended. verdictSince() judges from those times under the same mutex, without waiting for an
 * answer.
 */
#include "cli/LivenessProbe.h"

#include <exception>

// thread_ is the last member, so everything run() uses exists before the thread starts.
LivenessProbe::LivenessProbe(std::function<bool()> ask)
    : ask_(std::move(ask)), thread_([this] { run(); }) {}

LivenessProbe::~LivenessProbe() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void LivenessProbe::setWanted(bool wanted) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wanted_ = wanted;
    }
    changed_.notify_all();
}

LivenessProbe::Verdict LivenessProbe::verdictSince(Clock::time_point since,
                                                   Clock::time_point now) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (answeredAt_ > since) {
        return Verdict::Answers;
    }
    if (failedAt_ > since || (pending_ && askedAt_ > since && now - askedAt_ > kAnswerLimit)) {
        return Verdict::Silent;
    }
    return Verdict::Unknown;
}

void LivenessProbe::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || wanted_; });
        if (stopping_) {
            return;
        }
        // Results are filed under the sending time, so a late answer to a question asked before
        // `since` proves nothing.
        const Clock::time_point asked = Clock::now();
        askedAt_ = asked;
        pending_ = true;
        // Released while asking, so verdictSince() and setWanted() never wait for the scanner.
        lock.unlock();
        bool answered = false;
        try {
            answered = ask_();
        } catch (const std::exception &) {
            answered = false;
        }
        lock.lock();
        pending_ = false;
        (answered ? answeredAt_ : failedAt_) = asked;
        changed_.wait_until(lock, asked + std::chrono::seconds(1),
                            [this] { return stopping_ || !wanted_; });
        if (stopping_) {
            return;
        }
    }
}
