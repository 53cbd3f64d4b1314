#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "sdk/tavi/discovery/DnsSdApi.h"

namespace tavi_sdk {

// The sockets the discovery thread waits on, at most kCapacity of them (the Windows select()
// limit). POSIX waits with poll(), so any descriptor value works; Windows uses select().
class SocketWatch {
public:
    static constexpr std::size_t kCapacity = 64;

    // Adds `socket` once. False when it is invalid or the watch is full (and not already in).
    bool add(dnssd::Socket socket);
    // Takes `socket` out, if it is in.
    void remove(dnssd::Socket socket);
    void clear() { sockets_.clear(); }
    bool contains(dnssd::Socket socket) const;
    std::size_t size() const { return sockets_.size(); }

    // Waits up to `timeout` until one or more sockets are readable (or closed or failed) and
    // returns them; empty after the time-out. Sleeps for `timeout` when nothing is watched.
    std::vector<dnssd::Socket> waitReadable(std::chrono::microseconds timeout) const;

private:
    std::vector<dnssd::Socket> sockets_;
};

}  // namespace tavi_sdk
