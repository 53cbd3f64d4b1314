/*
 * Turns a call from another thread into a readable descriptor. Each raise() queues a byte that
 * stays until clear() drains them all, so a raise before the wait is not lost and several raises
 * can end as one wake-up. The descriptors are non-blocking, which lets clear() stop once nothing
 * is left.
 */
#include "sdk/tavi/discovery/WakeUpSignal.h"

#include <cerrno>
#include <system_error>

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tavi_sdk {

#if defined(_WIN32)

WakeUpSignal::WakeUpSignal() {
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof local;
    u_long nonBlocking = 1;
    // The order matters: bind with port 0 picks a free port, getsockname reads it back into
    // `local`, and connecting to that address lets send() work without a destination. A connected
    // UDP socket also takes datagrams from its peer only, here itself.
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr *>(&local), length) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr *>(&local), &length) != 0 ||
        connect(s, reinterpret_cast<sockaddr *>(&local), length) != 0 ||
        ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        // Read before closesocket, which may change the last error.
        const int error = WSAGetLastError();
        if (s != INVALID_SOCKET) {
            closesocket(s);
        }
        throw std::system_error(error, std::system_category(), "wake-up socket");
    }
    // Both ends are the same socket, so the destructor closes just one.
    readEnd_ = writeEnd_ = static_cast<dnssd::Socket>(s);
}

WakeUpSignal::~WakeUpSignal() {
    closesocket(static_cast<SOCKET>(readEnd_));
}

void WakeUpSignal::raise() {
    const char byte = 1;
    send(static_cast<SOCKET>(writeEnd_), &byte, 1, 0);
}

void WakeUpSignal::clear() {
    char bytes[64];
    while (recv(static_cast<SOCKET>(readEnd_), bytes, sizeof bytes, 0) > 0) {
    }
}

#else

WakeUpSignal::WakeUpSignal() {
    int ends[2];
    if (pipe(ends) != 0) {
        throw std::system_error(errno, std::generic_category(), "wake-up pipe");
    }
    for (int end : ends) {
        // A non-blocking write end keeps raise() from hanging when the pipe is full.
        fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
        // Keeps the pipe out of programs started with exec.
        fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
}

WakeUpSignal::~WakeUpSignal() {
    close(readEnd_);
    close(writeEnd_);
}

void WakeUpSignal::raise() {
    const char byte = 1;
    // A full pipe is readable already: the wait ends all the same.
    (void)!write(writeEnd_, &byte, 1);
}

void WakeUpSignal::clear() {
    char bytes[64];
    while (read(readEnd_, bytes, sizeof bytes) > 0) {
    }
}

#endif

}  // namespace tavi_sdk
