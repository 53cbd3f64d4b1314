#include "sdk/tavi/discovery/SocketWatch.h"

#include <algorithm>
#include <thread>

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace tavi_sdk {

using dnssd::Socket;

bool SocketWatch::add(Socket socket) {
    if (socket == dnssd::kInvalidSocket) {
        return false;
    }
    if (contains(socket)) {
        return true;
    }
    if (sockets_.size() >= kCapacity) {
        return false;
    }
    sockets_.push_back(socket);
    return true;
}

void SocketWatch::remove(Socket socket) {
    auto it = std::find(sockets_.begin(), sockets_.end(), socket);
    if (it != sockets_.end()) {
        sockets_.erase(it);
    }
}

bool SocketWatch::contains(Socket socket) const {
    return std::find(sockets_.begin(), sockets_.end(), socket) != sockets_.end();
}

std::vector<Socket> SocketWatch::waitReadable(std::chrono::microseconds timeout) const {
    std::vector<Socket> ready;
    if (sockets_.empty()) {
        std::this_thread::sleep_for(timeout);
        return ready;
    }
#if defined(_WIN32)
    fd_set readable;
    FD_ZERO(&readable);
    for (Socket socket : sockets_) {
        FD_SET(static_cast<SOCKET>(socket), &readable);
    }
    timeval wait;
    wait.tv_sec = static_cast<long>(timeout.count() / 1000000);
    wait.tv_usec = static_cast<long>(timeout.count() % 1000000);
    if (select(0, &readable, nullptr, nullptr, &wait) > 0) {
        for (Socket socket : sockets_) {
            if (FD_ISSET(static_cast<SOCKET>(socket), &readable)) {
                ready.push_back(socket);
            }
        }
    }
#else
    std::vector<pollfd> fds;
    fds.reserve(sockets_.size());
    for (Socket socket : sockets_) {
        fds.push_back(pollfd{socket, POLLIN, 0});
    }
    // poll() counts in milliseconds; round up so that a 1 ms wait is not a busy loop.
    const int ms = static_cast<int>((timeout.count() + 999) / 1000);
    if (poll(fds.data(), fds.size(), ms) > 0) {
        for (const pollfd &fd : fds) {
            if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                ready.push_back(fd.fd);
            }
        }
    }
#endif
    return ready;
}

}  // namespace tavi_sdk
