// A DNS-SD client library for tests. It exports the API names the loader looks up; every
// reference owns a socketpair whose read end turns readable for each reply the test queues.
// Like Avahi's compatibility library it refuses non-zero flags on browse, resolve and record
// queries. Built twice: with DNSServiceGetAddrInfo and, with FAKE_NO_GETADDRINFO, without it.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/sdk/tavi/discovery/FakeDnsSdControl.h"

extern "C" {
struct FakeRef;
typedef FakeRef *DNSServiceRef;
typedef std::uint32_t DNSServiceFlags;
typedef std::int32_t DNSServiceErrorType;

// C linkage carries no parameter types, so a caller that finds these functions by name gets no
// check from the linker. The parameter order and widths of the callback types below must stay in
// step with the DNS-SD API.
typedef void (*BrowseReply)(DNSServiceRef, DNSServiceFlags, std::uint32_t, DNSServiceErrorType,
                            const char *, const char *, const char *, void *);
typedef void (*ResolveReply)(DNSServiceRef, DNSServiceFlags, std::uint32_t, DNSServiceErrorType,
                             const char *, const char *, std::uint16_t, std::uint16_t,
                             const unsigned char *, void *);
typedef void (*AddrInfoReply)(DNSServiceRef, DNSServiceFlags, std::uint32_t, DNSServiceErrorType,
                              const char *, const sockaddr *, std::uint32_t, void *);
typedef void (*QueryRecordReply)(DNSServiceRef, DNSServiceFlags, std::uint32_t, DNSServiceErrorType,
                                 const char *, std::uint16_t, std::uint16_t, std::uint16_t,
                                 const void *, std::uint32_t, void *);
typedef void (*RegisterReply)(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType, const char *,
                              const char *, const char *, void *);
}

namespace {

// The values match the kDNSServiceErr codes of dns_sd.h, so a client sees the numbers it would get
// from the real library. kUnsupported comes back only for non-zero flags, and kServiceNotRunning
// only for a scripted refusal.
constexpr DNSServiceErrorType kNoError = 0;
constexpr DNSServiceErrorType kBadParam = -65540;
constexpr DNSServiceErrorType kUnsupported = -65544;
constexpr DNSServiceErrorType kUnknown = -65537;
constexpr DNSServiceErrorType kServiceNotRunning = -65563;

}  // namespace

// State behind one open DNSServiceRef. After publish the object belongs to openRefs, and
// DNSServiceRefDeallocate or reset closes its sockets and deletes it.
struct FakeRef {
    int id = 0;
    // Also the index into released and refusals, so it must stay below FakeKindCount.
    int kind = 0;
    // fds[0] is the end the client polls and reads; queue writes to fds[1], one byte for each
    // entry in replies.
    int fds[2] = {-1, -1};
    // Stored without its type. Each reply function casts it back to the signature that belongs to
    // kind, which is why queue checks the kind before accepting a reply.
    void *callback = nullptr;
    void *context = nullptr;
    std::string name;
    std::string regtype;
    std::string domain;
    std::uint32_t flags = 0;
    std::uint32_t interfaceIndex = 0;
    std::uint16_t rrtype = 0;
    std::uint16_t rrclass = 0;
    std::uint16_t port = 0;
    std::string txt;
    std::deque<std::function<void()>> replies;
};

namespace {

// Record of a successful call, kept after its ref is deallocated so that a test can still find the
// query and read its arguments.
struct Made {
    int kind;
    std::string name;
    std::uint32_t flags, interfaceIndex;
    std::uint16_t rrtype, rrclass, port;
    std::string txt;
};

// Guards all the mutable state below as well as the fields of every published FakeRef. It isn't
// recursive, so no callback may run while it is held.
std::mutex mutex;
// Signalled when a ref is published or deallocated, the two events the wait functions look for.
std::condition_variable changed;
std::map<int, FakeRef *> openRefs;  // by id
std::vector<Made> made;             // index = id - 1
int released[FakeKindCount];
// How many coming calls of each kind create still has to turn down.
int refusals[FakeKindCount];
// Calls with missing or wrong arguments or with a handle that isn't open. Refused flags and
// scripted refusals don't count.
int bad = 0;

// Compares pointers without dereferencing ref, so a null or already freed handle can be passed in.
// The caller must hold mutex.
FakeRef *lookup(DNSServiceRef ref) {
    for (auto &entry : openRefs) {
        if (entry.second == ref) {
            return ref;
        }
    }
    return nullptr;
}

// Shared first half of the query functions: checks arguments, applies scripted refusals and builds
// the ref. It stays private to the caller, which fills in the remaining fields and then calls
// publish. On failure *out isn't written and nothing is added to made.
DNSServiceErrorType create(DNSServiceRef *out, int kind, const std::string &name,
                           DNSServiceFlags flags, std::uint32_t interfaceIndex, void *callback,
                           void *context, std::unique_ptr<FakeRef> &ref) {
    if (!out || !callback) {
        std::lock_guard<std::mutex> lock(mutex);
        ++bad;
        return kBadParam;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A refusal uses up one count: after refuse(kind, 2) the next two valid calls of that kind
        // fail and the third succeeds.
        if (refusals[kind] > 0) {
            --refusals[kind];
            return kServiceNotRunning;
        }
    }
    ref = std::make_unique<FakeRef>();
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ref->fds) != 0) {
        return kUnknown;
    }
    ref->kind = kind;
    ref->name = name;
    ref->flags = flags;
    ref->interfaceIndex = interfaceIndex;
    ref->callback = callback;
    ref->context = context;
    return kNoError;
}

// Makes a finished ref visible to the test. Record type, class, port and TXT bytes must be set
// beforehand, because Made copies them here and isn't updated later.
void publish(DNSServiceRef *out, std::unique_ptr<FakeRef> ref) {
    std::lock_guard<std::mutex> lock(mutex);
    made.push_back(Made{ref->kind, ref->name, ref->flags, ref->interfaceIndex, ref->rrtype,
                        ref->rrclass, ref->port, ref->txt});
    // The size after push_back gives ids starting at 1, with the record at index id - 1. Entries
    // in made are removed only by reset, so an id isn't reused before then.
    ref->id = static_cast<int>(made.size());
    *out = ref.get();
    const int id = ref->id;
    // Ownership passes from the unique_ptr to the map here; from now on the ref has to be deleted
    // by hand.
    openRefs[id] = ref.release();
    changed.notify_all();
}

// Adds a reply to an open query and makes its descriptor readable. A negative kind accepts any
// query. Returns false if the id isn't open, the kind differs or the byte can't be written.
bool queue(int id, int kind, const std::function<void(FakeRef &, DNSServiceRef)> &reply) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = openRefs.find(id);
    if (it == openRefs.end() || (kind >= 0 && it->second->kind != kind)) {
        return false;
    }
    FakeRef *ref = it->second;
    // The reply runs later inside DNSServiceProcessResult; it copies what it needs.
    FakeRef snapshot;
    snapshot.id = ref->id;
    snapshot.kind = ref->kind;
    snapshot.callback = ref->callback;
    snapshot.context = ref->context;
    snapshot.name = ref->name;
    snapshot.regtype = ref->regtype;
    snapshot.domain = ref->domain;
    DNSServiceRef handle = ref;
    // The snapshot keeps callback, context and names alive inside the reply itself, so the
    // callback may deallocate its own handle. The real handle travels along because the client
    // expects to see the reference it was given.
    ref->replies.push_back([reply, snapshot, handle]() mutable { reply(snapshot, handle); });
    // The value of the byte doesn't matter, only the count: DNSServiceProcessResult reads one byte
    // and takes one reply, so the descriptor stays readable while more replies wait.
    const char byte = 1;
    return write(ref->fds[1], &byte, 1) == 1;
}

// ---- the script ----

void reset() {
    // Frees refs the client left open, so handles from before the reset must not be used as live
    // ones afterwards. Ids start again at 1.
    std::lock_guard<std::mutex> lock(mutex);
    for (auto &entry : openRefs) {
        close(entry.second->fds[0]);
        close(entry.second->fds[1]);
        delete entry.second;
    }
    openRefs.clear();
    made.clear();
    std::memset(released, 0, sizeof released);
    std::memset(refusals, 0, sizeof refusals);
    bad = 0;
}

// Waits until at least count queries of this kind and name have been made, including ones already
// released. On success ids gets the first count of them in creation order and must have room for
// that many; on timeout it is left alone. If made holds a browse, a resolve and a browse, all
// named "x", asking for two browses yields ids 1 and 3.
bool waitQueries(int kind, const char *name, int count, int timeoutMs, int *ids) {
    std::unique_lock<std::mutex> lock(mutex);
    std::vector<int> found;
    const bool ok = changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        // The predicate runs again after each wake-up, so earlier matches have to be dropped
        // first.
        found.clear();
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (made[i].kind == kind && made[i].name == name) {
                found.push_back(static_cast<int>(i + 1));
            }
        }
        return static_cast<int>(found.size()) >= count;
    });
    for (int i = 0; ok && i < count; ++i) {
        ids[i] = found[i];
    }
    return ok;
}

// The caller must already hold mutex; the wait predicates call this with the lock taken, where
// openCount would deadlock.
int openCountLocked(int kind) {
    int n = 0;
    for (auto &entry : openRefs) {
        n += entry.second->kind == kind ? 1 : 0;
    }
    return n;
}

// Succeeds at once if no query of this kind was ever opened. Use waitCounts to make sure that some
// were opened and released too.
bool waitNoneOpen(int kind, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [kind] { return openCountLocked(kind) == 0; });
}

// Both numbers must match exactly at the same moment. Once more than releasedWanted have been
// released, the wait can only time out, since released falls back only on reset.
bool waitCounts(int kind, int openWanted, int releasedWanted, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [=] {
        return openCountLocked(kind) == openWanted && released[kind] == releasedWanted;
    });
}

int openCount(int kind) {
    std::lock_guard<std::mutex> lock(mutex);
    return openCountLocked(kind);
}

int releasedCount(int kind) {
    std::lock_guard<std::mutex> lock(mutex);
    return released[kind];
}

// Reads from made, so it also works for a query that has been released. For an unknown id it
// returns false and leaves the outputs unwritten.
bool queryArgs(int id, std::uint32_t *flags, std::uint32_t *interfaceIndex, std::uint16_t *rrtype,
               std::uint16_t *rrclass) {
    std::lock_guard<std::mutex> lock(mutex);
    if (id < 1 || id > static_cast<int>(made.size())) {
        return false;
    }
    const Made &m = made[id - 1];
    *flags = m.flags;
    *interfaceIndex = m.interfaceIndex;
    *rrtype = m.rrtype;
    *rrclass = m.rrclass;
    return true;
}

int badCalls() {
    std::lock_guard<std::mutex> lock(mutex);
    return bad;
}

bool browseReply(int id, std::uint32_t flags, std::uint32_t interfaceIndex, const char *instance) {
    // Copied because the reply runs later, when the caller's string may be gone. Type and domain
    // in the reply are fixed, whatever the query asked for.
    const std::string name = instance;
    return queue(id, FakeBrowse, [flags, interfaceIndex, name](FakeRef &ref, DNSServiceRef handle) {
        reinterpret_cast<BrowseReply>(ref.callback)(handle, flags, interfaceIndex, kNoError,
                                                    name.c_str(), "_tavi._tcp.", "local.",
                                                    ref.context);
    });
}

bool resolveReply(int id, std::uint32_t flags, const char *fullName, const char *hostTarget,
                  std::uint16_t port, const void *txt, std::uint16_t txtLen) {
    const std::string full = fullName;
    const std::string host = hostTarget;
    // Built with an explicit length, so zero bytes inside the TXT data survive. The port is handed
    // on unchanged, in whatever byte order the test gives it.
    const std::string bytes(static_cast<const char *>(txt), txtLen);
    return queue(id, FakeResolve, [=](FakeRef &ref, DNSServiceRef handle) {
        std::vector<unsigned char> record(bytes.begin(), bytes.end());
        reinterpret_cast<ResolveReply>(ref.callback)(
            handle, flags, 1, kNoError, full.c_str(), host.c_str(), port,
            static_cast<std::uint16_t>(record.size()), record.data(), ref.context);
    });
}

// Serves both ways of looking up an address, so a test needn't know which one the client used.
// ipv4 must already be in network byte order, as it is copied unswapped.
bool addressReply(int id, std::uint32_t flags, std::int32_t error, const char *hostName,
                  std::uint32_t ipv4) {
    const std::string host = hostName;
    // The kind is checked inside the reply instead of by queue. For a query of another kind the
    // reply is still queued and consumed, but no callback runs.
    return queue(id, -1, [=](FakeRef &ref, DNSServiceRef handle) {
        if (ref.kind == FakeGetAddrInfo) {
            sockaddr_in address;
            std::memset(&address, 0, sizeof address);
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = ipv4;
            reinterpret_cast<AddrInfoReply>(ref.callback)(
                handle, flags, 1, error, host.c_str(), reinterpret_cast<const sockaddr *>(&address),
                120, ref.context);
        } else if (ref.kind == FakeQueryRecord) {
            // The reply runs the callback before it returns, so a pointer to this local stays
            // valid for the call; a client that wants the data later has to copy it.
            std::uint32_t rdata = ipv4;
            reinterpret_cast<QueryRecordReply>(ref.callback)(handle, flags, 1, error, host.c_str(),
                                                             1, 1, 4, &rdata, 120, ref.context);
        }
    });
}

// Simulates a lost connection to the daemon. The ref stays open until the client deallocates it.
bool breakQuery(int id) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = openRefs.find(id);
    if (it == openRefs.end()) {
        return false;
    }
    // Bytes already written remain readable, but with no reply behind them DNSServiceProcessResult
    // returns kUnknown. Once they are used up, read reports end of file and the result is the
    // same.
    it->second->replies.clear();
    return shutdown(it->second->fds[1], SHUT_WR) == 0;
}

void refuse(int kind, int count) {
    std::lock_guard<std::mutex> lock(mutex);
    refusals[kind] = count;
}

// Initialised by position, so the order must follow the members of FakeDnsSdControl.
const FakeDnsSdControl control = {
    reset,    waitQueries, waitNoneOpen, waitCounts,   openCount,  releasedCount, queryArgs,
    badCalls, browseReply, resolveReply, addressReply, breakQuery, refuse};

}  // namespace

extern "C" {

// The caller gets a pointer to a static table and must not free it; it is valid as long as this
// library stays loaded.
__attribute__((visibility("default"))) const FakeDnsSdControl *fakeDnsSdControl() {
    return &control;
}

__attribute__((visibility("default"))) DNSServiceErrorType
DNSServiceBrowse(DNSServiceRef *out, DNSServiceFlags flags, std::uint32_t interfaceIndex,
                 const char *regtype, const char *domain, BrowseReply callback, void *context) {
    // Checked before anything else, so a refused call leaves no trace in made, bad or refusals.
    if (flags != 0) {
        return kUnsupported;
    }
    std::unique_ptr<FakeRef> ref;
    DNSServiceErrorType error =
        create(out, FakeBrowse, regtype ? regtype : "", flags, interfaceIndex,
               reinterpret_cast<void *>(callback), context, ref);
    if (error == kNoError) {
        ref->domain = domain ? domain : "";
        publish(out, std::move(ref));
    }
    return error;
}

__attribute__((visibility("default"))) DNSServiceErrorType DNSServiceResolve(
    DNSServiceRef *out, DNSServiceFlags flags, std::uint32_t interfaceIndex, const char *name,
    const char *regtype, const char *domain, ResolveReply callback, void *context) {
    if (flags != 0) {
        return kUnsupported;
    }
    if (!name || !regtype || !domain) {
        std::lock_guard<std::mutex> lock(mutex);
        ++bad;
        return kBadParam;
    }
    std::unique_ptr<FakeRef> ref;
    DNSServiceErrorType error = create(out, FakeResolve, name, flags, interfaceIndex,
                                       reinterpret_cast<void *>(callback), context, ref);
    if (error == kNoError) {
        ref->regtype = regtype;
        ref->domain = domain;
        publish(out, std::move(ref));
    }
    return error;
}

#if !defined(FAKE_NO_GETADDRINFO)
// Unlike the other query functions this one accepts non-zero flags and records them for queryArgs.
// Any protocol value but 1 counts as a bad call.
__attribute__((visibility("default"))) DNSServiceErrorType DNSServiceGetAddrInfo(
    DNSServiceRef *out, DNSServiceFlags flags, std::uint32_t interfaceIndex, std::uint32_t protocol,
    const char *hostName, AddrInfoReply callback, void *context) {
    if (!hostName || protocol != 1) {
        std::lock_guard<std::mutex> lock(mutex);
        ++bad;
        return kBadParam;
    }
    std::unique_ptr<FakeRef> ref;
    DNSServiceErrorType error = create(out, FakeGetAddrInfo, hostName, flags, interfaceIndex,
                                       reinterpret_cast<void *>(callback), context, ref);
    if (error == kNoError) {
        publish(out, std::move(ref));
    }
    return error;
}
#endif

__attribute__((visibility("default"))) DNSServiceErrorType DNSServiceQueryRecord(
    DNSServiceRef *out, DNSServiceFlags flags, std::uint32_t interfaceIndex, const char *fullName,
    std::uint16_t rrtype, std::uint16_t rrclass, QueryRecordReply callback, void *context) {
    if (flags != 0) {
        return kUnsupported;
    }
    if (!fullName) {
        std::lock_guard<std::mutex> lock(mutex);
        ++bad;
        return kBadParam;
    }
    std::unique_ptr<FakeRef> ref;
    DNSServiceErrorType error = create(out, FakeQueryRecord, fullName, flags, interfaceIndex,
                                       reinterpret_cast<void *>(callback), context, ref);
    if (error == kNoError) {
        // Must be set before publish, which copies them into the record that queryArgs reads.
        ref->rrtype = rrtype;
        ref->rrclass = rrclass;
        publish(out, std::move(ref));
    }
    return error;
}

__attribute__((visibility("default"))) DNSServiceErrorType DNSServiceRegister(
    DNSServiceRef *out, DNSServiceFlags flags, std::uint32_t interfaceIndex, const char *name,
    const char *regtype, const char *, const char *, std::uint16_t port, std::uint16_t txtLen,
    const void *txt, RegisterReply callback, void *context) {
    if (flags != 0) {
        return kUnsupported;
    }
    std::unique_ptr<FakeRef> ref;
    DNSServiceErrorType error = create(out, FakeRegister, name ? name : "", flags, interfaceIndex,
                                       reinterpret_cast<void *>(callback), context, ref);
    if (error == kNoError) {
        ref->regtype = regtype ? regtype : "";
        ref->port = port;
        // A null txt is stored as empty, whatever txtLen says.
        ref->txt.assign(static_cast<const char *>(txt), txt ? txtLen : 0);
        publish(out, std::move(ref));
    }
    return error;
}

// The descriptor still belongs to the ref. The client may poll it but must not close it, since
// deallocation does.
__attribute__((visibility("default"))) int DNSServiceRefSockFD(DNSServiceRef ref) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!lookup(ref)) {
        ++bad;
        return -1;
    }
    return ref->fds[0];
}

// Delivers exactly one queued reply on the calling thread. kNoError means that the reply ran, even
// if it passed an error code to the callback.
__attribute__((visibility("default"))) DNSServiceErrorType
DNSServiceProcessResult(DNSServiceRef ref) {
    std::function<void()> reply;
    int fd = -1;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!lookup(ref)) {
            ++bad;
            return kBadParam;
        }
        // Only the descriptor is taken under the lock. Holding mutex during the blocking read
        // would keep queue from ever writing the byte it waits for.
        fd = ref->fds[0];
    }
    char byte = 0;
    if (read(fd, &byte, 1) != 1) {  // blocks until a reply waits, like the real library
        return kUnknown;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The lock was released during the read, so the ref may have been deallocated, or its
        // replies cleared by breakQuery, in the meantime.
        if (!lookup(ref) || ref->replies.empty()) {
            return kUnknown;
        }
        reply = std::move(ref->replies.front());
        ref->replies.pop_front();
    }
    // Runs without the lock, because the callback may call back into this library, for example to
    // deallocate the ref. The reply was moved out of the queue, so it outlives the ref.
    reply();
    return kNoError;
}

__attribute__((visibility("default"))) void DNSServiceRefDeallocate(DNSServiceRef ref) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!lookup(ref)) {
        ++bad;
        return;
    }
    // Erased while ref->id can still be read. Replies still queued are dropped with the ref and
    // never run, while its entry in made stays.
    openRefs.erase(ref->id);
    ++released[ref->kind];
    close(ref->fds[0]);
    close(ref->fds[1]);
    delete ref;
    changed.notify_all();
}

// TXT data is a run of items, each a length byte followed by that many bytes. For 3 "a=1" 1 "b",
// six bytes in all, i goes 0, 4, 6 and the count is 2.
__attribute__((visibility("default"))) std::uint16_t TXTRecordGetCount(std::uint16_t txtLen,
                                                                       const void *txt) {
    const auto *bytes = static_cast<const unsigned char *>(txt);
    std::uint16_t count = 0;
    for (std::size_t i = 0; i < txtLen; i += 1 + bytes[i]) {
        ++count;
    }
    return count;
}

// Splits one item into key and value. "a=1" gives key "a" and a value of length 1; "a=" gives a
// non-null value of length 0, and a plain "a" a null one. The value points into txt, so it is
// valid only as long as that buffer.
__attribute__((visibility("default"))) DNSServiceErrorType TXTRecordGetItemAtIndex(
    std::uint16_t txtLen, const void *txt, std::uint16_t index, std::uint16_t keyBufLen, char *key,
    std::uint8_t *valueLen, const void **value) {
    const auto *bytes = static_cast<const unsigned char *>(txt);
    std::size_t i = 0;
    for (std::uint16_t n = 0; n < index && i < txtLen; ++n) {
        i += 1 + bytes[i];
    }
    // The first test also protects the read of bytes[i] in the second. Together they reject an
    // index past the last item and an item whose length byte runs beyond the data.
    if (i >= txtLen || i + 1 + bytes[i] > txtLen) {
        return kBadParam;
    }
    const std::size_t length = bytes[i];
    const char *item = reinterpret_cast<const char *>(bytes + i + 1);
    const void *equals = std::memchr(item, '=', length);
    const std::size_t keyLength =
        equals ? static_cast<std::size_t>(static_cast<const char *>(equals) - item) : length;
    // The extra byte is for the terminating zero: a one-letter key needs a buffer of at least 2.
    if (keyLength + 1 > keyBufLen) {
        return kBadParam;
    }
    std::memcpy(key, item, keyLength);
    key[keyLength] = '\0';
    if (equals) {
        *value = static_cast<const char *>(equals) + 1;
        *valueLen = static_cast<std::uint8_t>(length - keyLength - 1);
    } else {
        *value = nullptr;
        *valueLen = 0;
    }
    return kNoError;
}

}  // extern "C"
