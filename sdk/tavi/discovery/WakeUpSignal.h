#pragma once

#include "sdk/tavi/discovery/DnsSdApi.h"

namespace tavi_sdk {

// A descriptor that another thread makes readable to end a wait on sockets at once (a pipe on
// POSIX; on Windows a loopback UDP socket that sends to itself, since WSAPoll takes sockets
// only). Throws std::system_error when it cannot be made.
class WakeUpSignal {
public:
    WakeUpSignal();
    ~WakeUpSignal();
    WakeUpSignal(const WakeUpSignal &) = delete;
    WakeUpSignal &operator=(const WakeUpSignal &) = delete;

    // The descriptor to wait on for reading.
    dnssd::Socket descriptor() const { return readEnd_; }
    // Makes the descriptor readable; any thread, any number of times.
    void raise();
    // Makes it unreadable again; on the waiting thread.
    void clear();

private:
    dnssd::Socket readEnd_ = dnssd::kInvalidSocket;
    dnssd::Socket writeEnd_ = dnssd::kInvalidSocket;
};

}  // namespace tavi_sdk
