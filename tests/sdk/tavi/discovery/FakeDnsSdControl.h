#pragma once

// Script of the fake DNS-SD library: the test loads the same file as the notifier and drives it
// through this table, fetched with dlsym("fakeDnsSdControl").

#include <cstdint>

enum FakeQueryKind {
    FakeBrowse = 0,
    FakeResolve = 1,
    FakeGetAddrInfo = 2,
    FakeQueryRecord = 3,
    FakeRegister = 4,
    FakeKindCount = 5
};

struct FakeDnsSdControl {
    // Forgets every query and count (call while nothing runs on the library).
    void (*reset)();
    // Waits until `count` queries of `kind` for `name` (service type for a browse, instance for
    // a resolve, host for an address or record query, instance for a registration) were made,
    // then writes their ids in creation order. False after `timeoutMs`.
    bool (*waitQueries)(int kind, const char *name, int count, int timeoutMs, int *ids);
    // Waits until no query of `kind` is open. False after `timeoutMs`.
    bool (*waitNoneOpen)(int kind, int timeoutMs);
    // Waits until exactly `open` queries of `kind` are open and `released` were released.
    bool (*waitCounts)(int kind, int open, int released, int timeoutMs);
    int (*openCount)(int kind);
    int (*releasedCount)(int kind);
    // Flags, interface, record type and class a query was made with.
    bool (*queryArgs)(int id, std::uint32_t *flags, std::uint32_t *interfaceIndex,
                      std::uint16_t *rrtype, std::uint16_t *rrclass);
    // Calls on references that were never made or already released, or bad arguments.
    int (*badCalls)();
    // Queue one reply on an open query; its socket turns readable. False when `id` is not open.
    bool (*browseReply)(int id, std::uint32_t flags, std::uint32_t interfaceIndex,
                        const char *instance);
    bool (*resolveReply)(int id, std::uint32_t flags, const char *fullName, const char *hostTarget,
                         std::uint16_t portNetworkOrder, const void *txt, std::uint16_t txtLen);
    // Answers an address query (GetAddrInfo) or an A-record query (QueryRecord).
    bool (*addressReply)(int id, std::uint32_t flags, std::int32_t error, const char *hostName,
                         std::uint32_t ipv4NetworkOrder);
    // Breaks the query's connection like a daemon that went away: its socket reads end of
    // file and DNSServiceProcessResult fails from then on. False when `id` is not open.
    bool (*breakQuery)(int id);
    // The next `count` calls that would make a query of `kind` fail with
    // kDNSServiceErr_ServiceNotRunning, like a daemon that is not there or refuses a client.
    void (*refuse)(int kind, int count);
};
