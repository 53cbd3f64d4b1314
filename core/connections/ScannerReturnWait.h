#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/GenericDevice.h"
#include "core/GenericDeviceInfo.h"

// Waits for a scanner that restarts (after a firmware update or a change of address) until it
// answers again: opens it for requests, and again a short interval after each try began, until
// it answers, the deadline passes or cancel() is called. Nothing sleeps past the deadline or a
// cancel; a newer-family connection attempt is given no more than the time left. The window's
// firmware dialog and the command line wait for a restarted scanner through this one wait.
class ScannerReturnWait {
public:
    using Clock = std::chrono::steady_clock;
    // A refused connection comes back at once: try again soon, so that a scanner is found
    // within a fraction of a second of coming up.
    static constexpr std::chrono::milliseconds kRetryInterval{250};
    // How long one newer-family connection attempt may take, at most.
    static constexpr int kAttemptTimeoutMs = 3000;

    explicit ScannerReturnWait(int attemptTimeoutMs = kAttemptTimeoutMs,
                               uint16_t legacyCommandPort = GenericDevice::kLegacyCommandPort);

    // Blocks the calling thread. The scanner of `info` opened for requests (its request
    // time-out the attempt time-out), or null once `deadline` has passed or the wait was
    // cancelled. `missed`, when set, is called after each try that found the scanner still away.
    std::unique_ptr<GenericDevice> run(const GenericDeviceInfo &info, Clock::time_point deadline,
                                       const std::function<void()> &missed = {});
    // Ends a running wait and every later one at once; safe from any thread.
    void cancel();
    bool cancelled() const;

private:
    const int attemptTimeoutMs_;
    const uint16_t legacyCommandPort_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool cancelled_ = false;
};
