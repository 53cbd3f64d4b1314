/*
 * Keeps a list of distinct sockets and waits on all of them with one poll call. Each wait builds
 * its poll array anew, the wake-up descriptor first and the sockets after it, so a change to the
 * list counts from the next wait. No lock guards the list; only the wake-up signal crosses
 * threads.
 */
#include "sdk/tavi/discovery/SocketWatch.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace tavi_sdk {

using dnssd::Socket;

namespace {

#if defined(_WIN32)
using PollEntry = WSAPOLLFD;
int pollSockets(PollEntry *entries, std::size_t count, int timeoutMs) {
    return WSAPoll(entries, static_cast<ULONG>(count), timeoutMs);
}
constexpr short kReadable = POLLRDNORM;
#else
using PollEntry = pollfd;
int pollSockets(PollEntry *entries, std::size_t count, int timeoutMs) {
    return poll(entries, static_cast<nfds_t>(count), timeoutMs);
}
constexpr short kReadable = POLLIN;
#endif

}  // namespace

bool SocketWatch::add(Socket socket) {
    if (socket == dnssd::kInvalidSocket) {
        return false;
    }
    // A socket listed twice would be reported twice, and one remove() would leave a copy behind.
    if (!contains(socket)) {
        sockets_.push_back(socket);
    }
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

std::vector<Socket> SocketWatch::waitReadable(std::chrono::milliseconds timeout) {
    std::vector<PollEntry> entries;
    entries.reserve(sockets_.size() + 1);
    PollEntry wake{};
    wake.fd = wakeUp_.descriptor();
    wake.events = kReadable;
    entries.push_back(wake);
    for (Socket socket : sockets_) {
        PollEntry entry{};
        entry.fd = socket;
        entry.events = kReadable;
        entries.push_back(entry);
    }
    // The poll call takes an int, so long waits are capped: 30 days are 2,592,000,000 ms, above
    // INT_MAX, and become 2,147,483,647 ms (about 24.8 days).
    const int timeoutMs =
        timeout.count() < 0 ? -1 : static_cast<int>(std::min<long long>(timeout.count(), INT_MAX));
    std::vector<Socket> ready;
    if (pollSockets(entries.data(), entries.size(), timeoutMs) <= 0) {
        return ready;  // the time-out, or a signal: the caller looks at its deadlines again
    }
    // Without this the descriptor would stay readable and every later wait would end at once.
    if (entries[0].revents != 0) {
        wakeUp_.clear();
    }
    // Index 0 is the wake-up descriptor and is never returned. Closed and failed sockets count as
    // ready, since poll would otherwise keep returning at once with nothing for the caller to
    // handle.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if ((entries[i].revents & (kReadable | POLLHUP | POLLERR | POLLNVAL)) != 0) {
            ready.push_back(static_cast<Socket>(entries[i].fd));
        }
    }
    return ready;
}

}  // namespace tavi_sdk
