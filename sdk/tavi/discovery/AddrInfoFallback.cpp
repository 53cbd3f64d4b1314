/*
 * Answers IPv4 address lookups by running an A-record query with an optional timer beside it.
 * getAddrInfo starts the query, gathers its socket and the timer in one epoll set and files the
 * Query in queries_ under the record query's own reference. sockFD hands out the epoll descriptor;
 * once it is readable, processResult serves the socket or the timer, and onRecord or the time-out
 * branch calls the caller's reply. deallocate unfiles the Query and releases the reference. The
 * mutex covers queries_ alone and is not held while a library function or a reply runs.
 */
#include "sdk/tavi/discovery/AddrInfoFallback.h"

#include <cstring>
#include <string>

#if defined(__linux__)
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace tavi_sdk {

using namespace dnssd;

// State of one lookup. The library holds a raw pointer to it as the callback context, so it has to
// outlive the record query: release inner first, then let the last shared_ptr go.
struct AddrInfoFallback::Query {
    Ref inner = nullptr;  // the record query; also the reference the caller holds
    int epollFd = -1;
    int timerFd = -1;
    AddrInfoReply callback = nullptr;
    void *context = nullptr;
    std::uint32_t interfaceIndex = 0;
    std::string hostName;
    bool answered = false;  // an address was delivered; the time-out no longer applies
    bool finished = false;  // the final reply was delivered

    // Closes just the two descriptors opened here. inner is not released, so each path that drops
    // a started Query has to call refDeallocate_ itself.
    ~Query() {
#if defined(__linux__)
        if (timerFd >= 0) {
            close(timerFd);
        }
        if (epollFd >= 0) {
            close(epollFd);
        }
#endif
    }

    // Calls the caller's reply with an IPv4 socket address built on the stack, which is valid just
    // for the duration of the call. `address` is in network byte order; error replies pass 0. The
    // ttl given to the reply is 0, whatever the record said. The reply may release the query, so
    // callers touch nothing that depends on the reference afterwards.
    void deliver(Flags flags, ErrorType error, std::uint32_t address) {
#if defined(__linux__)
        sockaddr_in sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = address;
        callback(inner, flags, interfaceIndex, error, hostName.c_str(),
                 reinterpret_cast<const sockaddr *>(&sa), 0, context);
#else
        (void)flags;
        (void)error;
        (void)address;
#endif
    }

    void disarmTimer() {
#if defined(__linux__)
        if (timerFd >= 0) {
            itimerspec off;
            std::memset(&off, 0, sizeof off);
            // A zero it_value disarms a timerfd; the descriptor stays open and in the epoll set
            // until the destructor.
            timerfd_settime(timerFd, 0, &off, nullptr);
        }
#endif
    }
};

bool AddrInfoFallback::isAvailable() {
#if defined(__linux__)
    return true;
#else
    return false;
#endif
}

AddrInfoFallback::AddrInfoFallback(QueryRecordFn queryRecord, RefSockFDFn refSockFD,
                                   ProcessResultFn processResult, RefDeallocateFn refDeallocate,
                                   int timeoutMs)
    : queryRecord_(queryRecord),
      refSockFD_(refSockFD),
      processResult_(processResult),
      refDeallocate_(refDeallocate),
      timeoutMs_(timeoutMs) {}

AddrInfoFallback::~AddrInfoFallback() {
    // Queries the caller never released: release them before the library goes.
    std::map<Ref, std::shared_ptr<Query>> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping the map out keeps the lock short, and `left` keeps the Query objects alive
        // until every reference has been released.
        left.swap(queries_);
    }
    for (auto &entry : left) {
        refDeallocate_(entry.first);
    }
}

// Returns a shared copy, so the Query stays valid after the lock is dropped even if another call
// erases it from the map.
std::shared_ptr<AddrInfoFallback::Query> AddrInfoFallback::find(Ref ref) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = queries_.find(ref);
    return it == queries_.end() ? nullptr : it->second;
}

ErrorType AddrInfoFallback::getAddrInfo(Ref *ref, Flags flags, std::uint32_t interfaceIndex,
                                        Protocol protocol, const char *hostName,
                                        AddrInfoReply callback, void *context) {
#if defined(__linux__)
    if (!ref || !hostName || !callback) {
        return kErrBadParam;
    }
    if (protocol != 0 && protocol != kProtocolIPv4) {
        return kErrUnsupported;
    }
    // The fields are filled before the record query starts, because onRecord reads them through
    // the raw pointer passed as context.
    auto query = std::make_shared<Query>();
    query->callback = callback;
    query->context = context;
    query->interfaceIndex = interfaceIndex;
    query->hostName = hostName;

    // Flags 0: the compatibility library refuses any other.
    ErrorType error = queryRecord_(&query->inner, 0, interfaceIndex, hostName, kTypeA, kClassIN,
                                   &AddrInfoFallback::onRecord, query.get());
    if (error != kErrNoError) {
        return error;
    }
    // From here on the record query is running, so a failure has to release inner, unlike the
    // early return above.
    const int recordSocket = refSockFD_(query->inner);
    query->epollFd = epoll_create1(EPOLL_CLOEXEC);
    bool ok = recordSocket >= 0 && query->epollFd >= 0;
    if (ok) {
        epoll_event event;
        std::memset(&event, 0, sizeof event);
        event.events = EPOLLIN;
        event.data.fd = recordSocket;
        ok = epoll_ctl(query->epollFd, EPOLL_CTL_ADD, recordSocket, &event) == 0;
    }
    if (ok && (flags & kFlagsTimeout) != 0) {
        query->timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        itimerspec due;
        std::memset(&due, 0, sizeof due);
        due.it_value.tv_sec = timeoutMs_ / 1000;
        // The extra nanosecond keeps a time-out of 0 from disarming the timer, as a zero value
        // would. For example, 2500 ms becomes 2 s and 500000001 ns; the largest remainder, 999 ms,
        // gives 999000001 ns, still below the one-second limit of tv_nsec.
        due.it_value.tv_nsec = static_cast<long>(timeoutMs_ % 1000) * 1000000L + 1;
        epoll_event event;
        std::memset(&event, 0, sizeof event);
        event.events = EPOLLIN;
        event.data.fd = query->timerFd;
        // The chain stops at the first failure, so a timer that could not be created is neither
        // set nor added.
        ok = query->timerFd >= 0 && timerfd_settime(query->timerFd, 0, &due, nullptr) == 0 &&
             epoll_ctl(query->epollFd, EPOLL_CTL_ADD, query->timerFd, &event) == 0;
    }
    if (!ok) {
        // Releases the record query while `query` still exists; the destructor then closes
        // whichever descriptors were opened.
        refDeallocate_(query->inner);
        return kErrUnknown;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Filed once everything is set up, so the other calls never find a half-built query.
        queries_[query->inner] = query;
    }
    *ref = query->inner;
    return kErrNoError;
#else
    (void)ref;
    (void)flags;
    (void)interfaceIndex;
    (void)protocol;
    (void)hostName;
    (void)callback;
    (void)context;
    return kErrServiceNotRunning;
#endif
}

bool AddrInfoFallback::sockFD(Ref ref, Socket &socket) {
    auto query = find(ref);
    if (!query) {
        return false;
    }
    // The epoll descriptor stands for both sources; handing out the record socket would leave the
    // time-out unnoticed.
    socket = static_cast<Socket>(query->epollFd);
    return true;
}

bool AddrInfoFallback::processResult(Ref ref, ErrorType &result) {
    // The copy keeps the query alive when the caller releases it inside its own reply.
    auto query = find(ref);
    if (!query) {
        return false;
    }
    result = kErrNoError;
#if defined(__linux__)
    // A poll that does not wait tells which source woke the caller, since processing a reference
    // with nothing to read can block. The record socket goes first, so an answer that arrives
    // together with the time-out wins. The timer, if still due, keeps the epoll descriptor
    // readable for the next call.
    pollfd recordSocket{refSockFD_(query->inner), POLLIN, 0};
    if (recordSocket.fd >= 0 && poll(&recordSocket, 1, 0) > 0) {
        result = processResult_(query->inner);
        return true;
    }
    if (query->timerFd >= 0) {
        std::uint64_t expirations = 0;
        // The timer does not block, so this read fails when it has not expired. A successful read
        // also clears the expiry, without which the epoll descriptor would stay readable.
        if (read(query->timerFd, &expirations, sizeof expirations) ==
                static_cast<ssize_t>(sizeof expirations) &&
            expirations > 0 && !query->answered && !query->finished) {
            // Set before the reply runs, so a record arriving later is dropped by onRecord and the
            // caller gets no second final reply.
            query->finished = true;
            query->deliver(0, kErrTimeout, 0);
        }
    }
#endif
    return true;
}

bool AddrInfoFallback::deallocate(Ref ref) {
    std::shared_ptr<Query> query;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = queries_.find(ref);
        if (it == queries_.end()) {
            return false;
        }
        query = it->second;
        queries_.erase(it);
    }
    // When the caller releases the query from inside its own reply, processResult still holds a
    // copy; the flag silences any further records handled in that same pass.
    query->finished = true;
    refDeallocate_(query->inner);
    return true;
}

void QUILLON_DNSSD_API AddrInfoFallback::onRecord(Ref, Flags flags, std::uint32_t, ErrorType error,
                                                  const char *, std::uint16_t rrtype,
                                                  std::uint16_t rrclass, std::uint16_t rdlen,
                                                  const void *rdata, std::uint32_t, void *context) {
    auto *query = static_cast<Query *>(context);
    if (query->finished) {
        return;
    }
    if (error != kErrNoError) {
        // Any error is final: later records are ignored and the timer can no longer add a time-out
        // reply.
        query->finished = true;
        query->disarmTimer();
        query->deliver(0, error, 0);
        return;
    }
    // Anything but a four-byte IPv4 record is skipped without ending the query, so the time-out
    // keeps running.
    if (rrtype != kTypeA || rrclass != kClassIN || rdlen != 4 || !rdata) {
        return;
    }
    std::uint32_t address = 0;
    std::memcpy(&address, rdata, sizeof address);  // already in network byte order
    // Just an added address counts as an answer. A withdrawal is passed on but leaves the timer
    // armed.
    if ((flags & kFlagsAdd) != 0) {
        query->answered = true;
        query->disarmTimer();
    }
    // Other flag bits are masked off: 0x10003 reaches the caller as 0x3. Without kFlagsAdd the
    // reply means the address was withdrawn.
    query->deliver(flags & (kFlagsAdd | kFlagsMoreComing), kErrNoError, address);
}

}  // namespace tavi_sdk
