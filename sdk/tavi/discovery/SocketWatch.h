#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "sdk/tavi/discovery/DnsSdApi.h"
#include "sdk/tavi/discovery/WakeUpSignal.h"

namespace tavi_sdk {

// The sockets the discovery thread waits on, with no fixed limit on their number (poll() on
// POSIX, WSAPoll() on Windows, so neither FD_SETSIZE nor descriptor values matter), and a
// wake-up signal that ends a wait at once from another thread.
class SocketWatch {
public:
    // Waits without a time-out.
    static constexpr std::chrono::milliseconds kForever{-1};

    // Adds `socket` once. False when it is invalid.
    bool add(dnssd::Socket socket);
    // Takes `socket` out, if it is in.
    void remove(dnssd::Socket socket);
    void clear() { sockets_.clear(); }
    bool contains(dnssd::Socket socket) const;
    std::size_t size() const { return sockets_.size(); }

    // Waits up to `timeout` (kForever: no limit) until one or more sockets are readable (or
    // closed or failed) or wake() is called, and returns the sockets; empty after the time-out
    // or a wake-up. The thread that waits is the only one to add or remove sockets.
    std::vector<dnssd::Socket> waitReadable(std::chrono::milliseconds timeout);
    // Ends the current or next wait at once; any thread.
    void wake() { wakeUp_.raise(); }

private:
    std::vector<dnssd::Socket> sockets_;
    WakeUpSignal wakeUp_;
};

}  // namespace tavi_sdk
