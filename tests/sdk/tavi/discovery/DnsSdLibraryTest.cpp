// The loader on its own: calls without a library, and the emulated address query of a library
// that has no DNSServiceGetAddrInfo.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>

#include <string>

#include "sdk/tavi/discovery/DnsSdLibrary.h"
#include "tests/sdk/tavi/discovery/FakeDnsSd.h"

using namespace tavi_sdk;

namespace {

// The path names no file, so each call has to give its own fallback: an error code, an invalid
// socket or a count of zero. The reference is still null after the failed calls, and the calls
// that follow must accept it in that state.
TEST(DnsSdLibrary, WithoutTheLibraryEveryCallReturnsAtOnce) {
    DnsSdLibrary library("/nonexistent/libdns_sd.so.1");
    EXPECT_FALSE(library.isLoaded());
    dnssd::Ref ref = nullptr;
    EXPECT_EQ(library.browse(&ref, 0, 0, "_tavi._tcp", "", nullptr, nullptr),
              dnssd::kErrServiceNotRunning);
    EXPECT_EQ(library.getAddrInfo(&ref, 0, 0, 1, "h.local", nullptr, nullptr),
              dnssd::kErrServiceNotRunning);
    EXPECT_EQ(library.refSockFD(ref), dnssd::kInvalidSocket);
    EXPECT_EQ(library.processResult(ref), dnssd::kErrServiceNotRunning);
    // The three bytes hold one entry, a length byte of 2 and the text x=, which a loaded library
    // would count as 1. The expected 0 therefore comes from the missing library and not from an
    // empty record.
    EXPECT_EQ(library.txtRecordGetCount(3, "\x02x=1"), 0);
    library.refDeallocate(ref);
    EXPECT_EQ(ref, nullptr);
}

// Keeps the values of the latest callback, while calls counts them all, so a test can tell a
// single answer from a repeated one. The address stays in network byte order.
struct Reply {
    int calls = 0;
    dnssd::Flags flags = 0;
    dnssd::ErrorType error = 0;
    std::string host;
    std::uint32_t address = 0;
    int family = 0;
};

// The context must point to a Reply that outlives the reference, because the callback writes
// straight into it.
void QUILLON_DNSSD_API onAddress(dnssd::Ref, dnssd::Flags flags, std::uint32_t,
                                 dnssd::ErrorType error, const char *hostName,
                                 const sockaddr *address, std::uint32_t, void *context) {
    auto *reply = static_cast<Reply *>(context);
    ++reply->calls;
    reply->flags = flags;
    reply->error = error;
    reply->host = hostName ? hostName : "";
    // A family of -1 means the callback ran without an address, while 0 means it has not run at
    // all.
    reply->family = address ? address->sa_family : -1;
    if (address && address->sa_family == AF_INET) {
        reply->address = reinterpret_cast<const sockaddr_in *>(address)->sin_addr.s_addr;
    }
}

// Only a poll result of 1 counts; 0 is a time-out and -1 an error. A hang-up also makes poll
// return 1.
bool readable(dnssd::Socket socket, int timeoutMs) {
    pollfd fd{socket, POLLIN, 0};
    return poll(&fd, 1, timeoutMs) == 1;
}

TEST(DnsSdLibrary, EmulatedAddressQueryAnswersAndTimesOut) {
    FakeDnsSd fake(FAKE_DNSSD_NO_ADDRINFO);
    ASSERT_TRUE(fake.ok());
    DnsSdLibrary library(FAKE_DNSSD_NO_ADDRINFO, 200);
    ASSERT_TRUE(library.emulatesGetAddrInfo());
    // The fake counts a null reference pointer as a bad call, and the test ends by expecting none,
    // so this refusal must not come from the fake.
    EXPECT_EQ(library.getAddrInfo(nullptr, 0, 0, 1, "h.local", &onAddress, nullptr),
              dnssd::kErrBadParam);
    Reply reply;
    dnssd::Ref ref = nullptr;
    EXPECT_EQ(library.getAddrInfo(&ref, dnssd::kFlagsTimeout, 0, 2, "h.local", &onAddress, &reply),
              dnssd::kErrUnsupported);  // IPv6 only: there is no AAAA emulation

    // Answered: the caller's reply gets an IPv4 socket address and the asked host name.
    ASSERT_EQ(library.getAddrInfo(&ref, dnssd::kFlagsTimeout, 3, 1, "h.local", &onAddress, &reply),
              dnssd::kErrNoError);
    // The emulation reaches the fake as a record query, so the answer goes to an id of that kind.
    // The fake replies with a trailing dot, yet the caller must see the name it asked for.
    const int id = fake.query(FakeQueryRecord, "h.local");
    ASSERT_TRUE(fake->addressReply(id, dnssd::kFlagsAdd, 0, "h.local.", inet_addr("10.2.3.4")));
    const dnssd::Socket socket = library.refSockFD(ref);
    ASSERT_TRUE(readable(socket, 5000));
    EXPECT_EQ(library.processResult(ref), dnssd::kErrNoError);
    EXPECT_EQ(reply.calls, 1);
    EXPECT_EQ(reply.flags, dnssd::kFlagsAdd);
    EXPECT_EQ(reply.error, dnssd::kErrNoError);
    EXPECT_EQ(reply.host, "h.local");
    EXPECT_EQ(reply.family, AF_INET);
    EXPECT_EQ(reply.address, inet_addr("10.2.3.4"));
    // Answered queries do not time out afterwards.
    EXPECT_FALSE(readable(socket, 400));
    library.refDeallocate(ref);
    EXPECT_EQ(fake->openCount(FakeQueryRecord), 0);

    // Unanswered: the socket turns readable after the time-out and the reply ends the query.
    Reply silent;
    ASSERT_EQ(library.getAddrInfo(&ref, dnssd::kFlagsTimeout, 0, 1, "s.local", &onAddress, &silent),
              dnssd::kErrNoError);
    // The fake has queued nothing here, so the loader itself has to make the socket readable, and
    // processResult must not end up in the fake's blocking read.
    ASSERT_TRUE(readable(library.refSockFD(ref), 5000));
    EXPECT_EQ(library.processResult(ref), dnssd::kErrNoError);
    EXPECT_EQ(silent.calls, 1);
    EXPECT_EQ(silent.error, dnssd::kErrTimeout);
    EXPECT_EQ(silent.flags & dnssd::kFlagsMoreComing, 0u);
    EXPECT_EQ(silent.host, "s.local");
    library.refDeallocate(ref);
    EXPECT_EQ(fake->openCount(FakeQueryRecord), 0);

    // Without the time-out flag the query waits as long as the caller keeps it.
    Reply patient;
    ASSERT_EQ(library.getAddrInfo(&ref, 0, 0, 1, "p.local", &onAddress, &patient),
              dnssd::kErrNoError);
    EXPECT_FALSE(readable(library.refSockFD(ref), 400));
    library.refDeallocate(ref);
    EXPECT_EQ(fake->badCalls(), 0);
    EXPECT_EQ(fake->openCount(FakeQueryRecord), 0);
}

}  // namespace
