/*
 * Tries to open a restarting scanner again and again on the caller's thread, until it answers, the
 * deadline passes or another thread cancels. The mutex guards only the cancel flag and is not held
 * during a try, so cancel() returns at once but a try under way is finished first.
 */
#include "core/connections/ScannerReturnWait.h"

#include <algorithm>

ScannerReturnWait::ScannerReturnWait(int attemptTimeoutMs, uint16_t legacyCommandPort)
    : attemptTimeoutMs_(attemptTimeoutMs), legacyCommandPort_(legacyCommandPort) {}

std::unique_ptr<GenericDevice> ScannerReturnWait::run(const GenericDeviceInfo &info,
                                                      Clock::time_point deadline,
                                                      const std::function<void()> &missed) {
    using std::chrono::milliseconds;
    for (;;) {
        const Clock::time_point attempt = Clock::now();
        if (cancelled() || attempt >= deadline) {
            return nullptr;
        }
        // A fresh device per try: nothing of a connection the restart broke is carried over.
        auto device = std::make_unique<GenericDevice>(info, legacyCommandPort_);
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - attempt).count();
        // With 1200 ms left and an attempt time-out of 3000, the try gets 1200; with less than a
        // millisecond left it gets 1. The inner max keeps the upper bound from falling below the
        // lower, which std::clamp requires.
        device->setReadTimeout(
            static_cast<int>(std::clamp<long long>(left, 1, std::max(1, attemptTimeoutMs_))));
        if (device->openForRequests()) {
            device->setReadTimeout(attemptTimeoutMs_);
            return device;
        }
        if (missed) {
            missed();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // Counted from the start of the try: one refused after 10 ms waits 240 more, one that took
        // longer than the interval is followed by the next at once.
        wake_.wait_until(lock, std::min(attempt + kRetryInterval, deadline),
                         [this] { return cancelled_; });
    }
}

void ScannerReturnWait::cancel() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
    }
    wake_.notify_all();
}

bool ScannerReturnWait::cancelled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
}
