// Discovery against the fake DNS-SD library: the notifier's thread services real socketpairs
// while the test scripts browse, resolve and address replies.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/tavi/discovery/DeviceManager.h"
#include "sdk/tavi/discovery/DnsSdDeviceNotifier.h"
#include "sdk/tavi/transport/NetworkLocation.h"
#include "tests/sdk/tavi/discovery/FakeDnsSd.h"

using namespace tavi_sdk;

namespace {

constexpr std::uint32_t kAdd = 0x2;
constexpr std::uint32_t kMoreComing = 0x1;
constexpr int kWaitMs = 10000;

struct Event {
    DeviceEvent event = Attached;
    std::string name;
    std::uint32_t address = 0;  // network byte order
    std::uint16_t port = 0;     // network byte order
    std::map<std::string, std::string> properties;
};

// Collects the manager's events; the callback runs on the discovery thread.
class Recorder {
public:
    void operator()(DeviceEvent event, const DeviceInfo &info) {
        Event e;
        e.event = event;
        e.name = info.name();
        if (auto *location = dynamic_cast<const NetworkLocation *>(info.location())) {
            e.address = location->address();
            e.port = location->port();
        }
        e.properties = info.properties();
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(e);
        changed_.notify_all();
    }
    bool waitFor(std::size_t count,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(kWaitMs)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return events_.size() >= count; });
    }
    std::vector<Event> events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

std::string txt(std::initializer_list<std::string> items) {
    std::string record;
    for (const std::string &item : items) {
        record += static_cast<char>(item.size());
        record += item;
    }
    return record;
}

std::uint32_t ipv4(const char *dotted) {
    return inet_addr(dotted);
}

class DiscoveryTest : public ::testing::Test {
protected:
    explicit DiscoveryTest(const char *library = FAKE_DNSSD, int addressTimeoutMs = 5000)
        : fake_(library), notifier_(library, addressTimeoutMs) {}

    void SetUp() override {
        ASSERT_TRUE(fake_.ok());
        ASSERT_TRUE(manager_.registerNotifier(&notifier_));
        manager_.registerDeviceEventCallback(
            [this](DeviceEvent event, const DeviceInfo &info) { recorder_(event, info); });
        manager_.startMonitoring();
        browse_ = fake_.query(FakeBrowse, "_tavi._tcp");
        ASSERT_NE(browse_, 0);
    }

    void TearDown() override {
        manager_.stopMonitoring();
        // Stopping releases the browse and every open query, each exactly once.
        for (int kind = 0; kind < FakeKindCount; ++kind) {
            EXPECT_EQ(fake_->openCount(kind), 0) << "kind " << kind;
        }
        EXPECT_EQ(fake_->badCalls(), 0);
    }

    // Announces `instance` and returns the id of its `n`-th resolve query.
    int announce(const std::string &instance, int n = 0, std::uint32_t interfaceIndex = 1) {
        EXPECT_TRUE(fake_->browseReply(browse_, kAdd, interfaceIndex, instance.c_str()));
        return fake_.query(FakeResolve, instance, n);
    }
    bool remove(const std::string &instance, std::uint32_t interfaceIndex = 1) {
        return fake_->browseReply(browse_, 0, interfaceIndex, instance.c_str());
    }
    // Returns once every browse reply queued so far has been handled: replies on one query
    // are handled in order, and the probe's resolve query is made by its own reply.
    void settleBrowse() {
        ASSERT_NE(announce("probe", probes_++), 0);
        ASSERT_TRUE(remove("probe"));
    }
    int probes_ = 0;
    // Sends the final resolve reply and returns the `n`-th address query for `host`.
    int resolve(int resolveId, const std::string &fullName, const std::string &host,
                std::uint16_t port, const std::string &record, int n = 0, std::uint32_t flags = 0) {
        EXPECT_TRUE(fake_->resolveReply(resolveId, flags, fullName.c_str(), host.c_str(),
                                        htons(port), record.data(),
                                        static_cast<std::uint16_t>(record.size())));
        return fake_.query(addressKind(), host, n);
    }
    virtual int addressKind() const { return FakeGetAddrInfo; }

    FakeDnsSd fake_;
    DnsSdDeviceNotifier notifier_;
    DeviceManager manager_;  // stopped before the notifier goes
    Recorder recorder_;
    int browse_ = 0;
};

TEST_F(DiscoveryTest, ReportsAddressPortAndTxtItemsInNetworkOrder) {
    const int resolveId = announce("Bench");
    ASSERT_NE(resolveId, 0);
    const std::string record =
        txt({"model=TAVI-S1", "novalue", "empty=", "dup=first", "serial=1234", "dup=last"});
    const int addressId =
        resolve(resolveId, "Bench._tavi._tcp.local.", "bench.local.", 2111, record);
    ASSERT_NE(addressId, 0);
    ASSERT_TRUE(fake_->addressReply(addressId, kAdd, 0, "bench.local.", ipv4("192.168.10.7")));
    ASSERT_TRUE(recorder_.waitFor(1));

    const Event found = recorder_.events().at(0);
    EXPECT_EQ(found.event, Attached);
    EXPECT_EQ(found.name, "Bench");
    EXPECT_EQ(found.address, ipv4("192.168.10.7"));
    EXPECT_EQ(found.port, htons(2111));
    const std::map<std::string, std::string> expected = {
        {"dup", "last"}, {"model", "TAVI-S1"}, {"serial", "1234"}};
    EXPECT_EQ(found.properties, expected);

    // Browse and resolve go out with flags 0, the address query asks for a time-out.
    std::uint32_t flags = 0, interfaceIndex = 0;
    std::uint16_t rrtype = 0, rrclass = 0;
    ASSERT_TRUE(fake_->queryArgs(browse_, &flags, &interfaceIndex, &rrtype, &rrclass));
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(interfaceIndex, 0u);
    ASSERT_TRUE(fake_->queryArgs(addressId, &flags, &interfaceIndex, &rrtype, &rrclass));
    EXPECT_EQ(flags, 0x10000u);

    // Finished queries are released; only the browse stays open.
    EXPECT_TRUE(fake_->waitNoneOpen(FakeResolve, kWaitMs));
    EXPECT_TRUE(fake_->waitNoneOpen(FakeGetAddrInfo, kWaitMs));
    EXPECT_EQ(fake_->releasedCount(FakeResolve), 1);
    EXPECT_EQ(fake_->releasedCount(FakeGetAddrInfo), 1);
    EXPECT_EQ(fake_->openCount(FakeBrowse), 1);
}

TEST_F(DiscoveryTest, ResolveWithMoreComingStaysOpenUntilItsLastReply) {
    const int resolveId = announce("Multi");
    const int first = resolve(resolveId, "Multi._tavi._tcp.local.", "multi.local.", 2111,
                              txt({"model=A"}), 0, kMoreComing);
    const int second =
        resolve(resolveId, "Multi._tavi._tcp.local.", "multi2.local.", 2112, txt({"model=B"}));
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    ASSERT_TRUE(fake_->addressReply(second, kAdd, 0, "multi2.local.", ipv4("10.0.0.2")));
    ASSERT_TRUE(recorder_.waitFor(1));
    ASSERT_TRUE(fake_->addressReply(first, kAdd, 0, "multi.local.", ipv4("10.0.0.1")));
    ASSERT_TRUE(recorder_.waitFor(2));
    // Each address query completes its own record.
    const auto events = recorder_.events();
    EXPECT_EQ(events[0].port, htons(2112));
    EXPECT_EQ(events[0].address, ipv4("10.0.0.2"));
    EXPECT_EQ(events[1].port, htons(2111));
    EXPECT_EQ(events[1].address, ipv4("10.0.0.1"));
    EXPECT_EQ(fake_->releasedCount(FakeResolve), 1);
}

// Scanners announced by one host (a gateway, a test bench) share the address query that is
// open for that host; each is reported with its own port, and one of them leaving before the
// answer does not take the others with it.
TEST_F(DiscoveryTest, ScannersOfOneHostShareItsAddressQuery) {
    const int first =
        resolve(announce("Left"), "Left._tavi._tcp.local.", "gate.local.", 2111, txt({"model=A"}));
    ASSERT_NE(first, 0);
    for (const char *name : {"Right", "Middle"}) {
        ASSERT_TRUE(fake_->resolveReply(announce(name), 0,
                                        (std::string(name) + "._tavi._tcp.local.").c_str(),
                                        "gate.local.", htons(name[0] == 'R' ? 2112 : 2113), "", 0));
    }
    ASSERT_TRUE(fake_->waitCounts(FakeResolve, 0, 3, kWaitMs));
    ASSERT_TRUE(remove("Left"));
    settleBrowse();
    EXPECT_EQ(fake_->openCount(FakeGetAddrInfo), 1) << "one query for the host";
    ASSERT_TRUE(fake_->addressReply(first, kAdd, 0, "gate.local.", ipv4("10.0.5.1")));
    ASSERT_TRUE(recorder_.waitFor(2));
    const auto events = recorder_.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "Right");
    EXPECT_EQ(events[0].port, htons(2112));
    EXPECT_EQ(events[1].name, "Middle");
    EXPECT_EQ(events[1].port, htons(2113));
    EXPECT_EQ(events[1].address, ipv4("10.0.5.1"));
    EXPECT_EQ(fake_->releasedCount(FakeGetAddrInfo) + fake_->openCount(FakeGetAddrInfo), 1);
}

// Avahi reports a service once per interface and protocol: one scanner browsed over IPv4 and
// IPv6 on one link and again on a second link is one device. An instance that resolves to
// another port is another device. All of them stay until the last browse result is withdrawn.
TEST_F(DiscoveryTest, OneScannerBrowsedSeveralTimesIsListedOnceUntilItsLastRemoval) {
    struct Result {
        std::uint32_t interfaceIndex;
        std::uint16_t port;
    };
    const Result results[] = {{1, 2111}, {1, 2111}, {2, 2111}, {2, 2112}};
    int n = 0;
    for (const Result &result : results) {
        const int resolveId = announce("Twin", n, result.interfaceIndex);
        ASSERT_NE(resolveId, 0);
        const int addressId = resolve(resolveId, "Twin._tavi._tcp.local.", "twin.local.",
                                      result.port, txt({"model=X"}), n++);
        ASSERT_TRUE(fake_->addressReply(addressId, kAdd, 0, "twin.local.", ipv4("10.1.1.1")));
    }
    ASSERT_TRUE(fake_->waitNoneOpen(FakeGetAddrInfo, kWaitMs));
    auto events = recorder_.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event, Attached);
    EXPECT_EQ(events[0].port, htons(2111));
    EXPECT_EQ(events[1].event, Attached);
    EXPECT_EQ(events[1].port, htons(2112));
    EXPECT_EQ(manager_.devices().size(), 2u);

    for (const Result &result : {results[0], results[1], results[2]}) {
        ASSERT_TRUE(remove("Twin", result.interfaceIndex));
    }
    settleBrowse();
    EXPECT_EQ(recorder_.events().size(), 2u) << "removed while still browsed";
    ASSERT_TRUE(remove("Twin", 2));
    ASSERT_TRUE(recorder_.waitFor(4));
    events = recorder_.events();
    EXPECT_EQ(events[2].event, Detached);
    EXPECT_EQ(events[3].event, Detached);
    EXPECT_EQ(events[3].name, "Twin");
    EXPECT_TRUE(manager_.devices().empty());
}

// The DNS-SD service goes away (avahi-daemon restarted): its connection fails, the browse is
// opened again, devices browsed again are not reported twice, and devices the new browse does
// not report are lost once the confirmation period is over.
TEST_F(DiscoveryTest, BrowseOpensAgainAfterTheServiceFails) {
    for (const char *name : {"Kept", "Left"}) {
        const int resolveId = announce(name);
        const int addressId = resolve(resolveId, std::string(name) + "._tavi._tcp.local.",
                                      "host.local.", 2111, txt({"model=K"}), name[0] == 'L');
        ASSERT_TRUE(fake_->addressReply(addressId, kAdd, 0, "host.local.",
                                        ipv4(name[0] == 'K' ? "10.0.0.1" : "10.0.0.2")));
    }
    ASSERT_TRUE(recorder_.waitFor(2));

    ASSERT_TRUE(fake_->breakQuery(browse_));
    browse_ = fake_.query(FakeBrowse, "_tavi._tcp", 1);
    ASSERT_NE(browse_, 0) << "browse not opened again";
    EXPECT_TRUE(fake_->waitCounts(FakeBrowse, 1, 1, kWaitMs));
    const int again = announce("Kept", 1);
    const int addressId =
        resolve(again, "Kept._tavi._tcp.local.", "host.local.", 2111, txt({"model=K"}), 2);
    ASSERT_TRUE(fake_->addressReply(addressId, kAdd, 0, "host.local.", ipv4("10.0.0.1")));
    ASSERT_TRUE(fake_->waitNoneOpen(FakeGetAddrInfo, kWaitMs));

    // The loss comes only after the confirmation period: wait that long and then some.
    ASSERT_TRUE(recorder_.waitFor(
        3, DnsSdDeviceNotifier::kConfirmationPeriod + std::chrono::milliseconds(kWaitMs)))
        << "unconfirmed device not lost";
    auto events = recorder_.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].event, Detached);
    EXPECT_EQ(events[2].name, "Left");
    ASSERT_EQ(manager_.devices().size(), 1u);
    // The device confirmed by the new browse leaves with its removal.
    ASSERT_TRUE(remove("Kept"));
    ASSERT_TRUE(recorder_.waitFor(4));
    EXPECT_EQ(recorder_.events()[3].name, "Kept");
    EXPECT_EQ(recorder_.events()[3].event, Detached);
}

TEST_F(DiscoveryTest, AddressReplyWithoutPendingRecordOnlyClosesTheQuery) {
    const int resolveId = announce("Lonely");
    const int addressId =
        resolve(resolveId, "Lonely._tavi._tcp.local.", "lonely.local.", 2111, txt({"model=L"}));
    ASSERT_NE(addressId, 0);
    // Another host's answer, first not final, then final.
    ASSERT_TRUE(
        fake_->addressReply(addressId, kAdd | kMoreComing, 0, "other.local.", ipv4("10.9.9.9")));
    ASSERT_TRUE(fake_->addressReply(addressId, kAdd, 0, "other.local.", ipv4("10.9.9.9")));
    ASSERT_TRUE(fake_->waitNoneOpen(FakeGetAddrInfo, kWaitMs));
    EXPECT_FALSE(fake_->addressReply(addressId, kAdd, 0, "lonely.local.", ipv4("10.0.0.1")));
    EXPECT_TRUE(recorder_.events().empty());
    EXPECT_TRUE(manager_.devices().empty());
    // A removal of a name that was never listed reports nothing either.
    ASSERT_TRUE(remove("Lonely"));
    const int later = announce("Later");
    const int laterAddress =
        resolve(later, "Later._tavi._tcp.local.", "later.local.", 2111, txt({"model=L"}));
    ASSERT_TRUE(fake_->addressReply(laterAddress, kAdd, 0, "later.local.", ipv4("10.0.0.3")));
    ASSERT_TRUE(recorder_.waitFor(1));
    ASSERT_EQ(recorder_.events().size(), 1u);
    EXPECT_EQ(recorder_.events()[0].name, "Later");
}

TEST_F(DiscoveryTest, AddressErrorOrRemovedAddressReportsNothing) {
    const int resolveId = announce("Gone");
    const int addressId =
        resolve(resolveId, "Gone._tavi._tcp.local.", "gone.local.", 2111, txt({"model=G"}));
    ASSERT_TRUE(fake_->addressReply(addressId, kMoreComing, 0, "gone.local.", ipv4("10.0.0.1")));
    ASSERT_TRUE(fake_->addressReply(addressId, 0, -65568, "gone.local.", 0));  // time-out
    ASSERT_TRUE(fake_->waitNoneOpen(FakeGetAddrInfo, kWaitMs));
    EXPECT_TRUE(recorder_.events().empty());
}

TEST_F(DiscoveryTest, DeviceRemovedWhileItsLookupIsPendingIsNotReported) {
    // Removed while its address lookup runs.
    const int r1 = announce("Early");
    const int a1 = resolve(r1, "Early._tavi._tcp.local.", "early.local.", 2111, txt({"model=E"}));
    ASSERT_NE(a1, 0);
    // Removed while its resolve runs.
    const int r2 = announce("Quick");
    ASSERT_NE(r2, 0);
    // Untouched by the others' removal.
    const int r3 = announce("Stays");
    ASSERT_TRUE(remove("Early"));
    ASSERT_TRUE(remove("Quick"));
    ASSERT_TRUE(fake_->waitNoneOpen(FakeGetAddrInfo, kWaitMs));
    const int a3 = resolve(r3, "Stays._tavi._tcp.local.", "stays.local.", 2113, txt({"model=S"}));
    ASSERT_TRUE(fake_->addressReply(a3, kAdd, 0, "stays.local.", ipv4("10.0.0.3")));
    ASSERT_TRUE(recorder_.waitFor(1));
    ASSERT_TRUE(fake_->waitNoneOpen(FakeResolve, kWaitMs));

    EXPECT_FALSE(fake_->addressReply(a1, kAdd, 0, "early.local.", ipv4("10.0.0.1")));
    EXPECT_FALSE(
        fake_->resolveReply(r2, 0, "Quick._tavi._tcp.local.", "quick.local.", htons(2112), "", 0));
    const auto events = recorder_.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "Stays");
    ASSERT_EQ(manager_.devices().size(), 1u);
}

TEST_F(DiscoveryTest, ReleasedQueriesFreeTheirWatchSlots) {
    // Far more lookups one after another than the watch set holds at once.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "Seq" + std::to_string(i);
        const std::string host = "seq" + std::to_string(i) + ".local.";
        const int resolveId = announce(name);
        const int addressId =
            resolve(resolveId, name + "._tavi._tcp.local.", host, 2111, txt({"model=Q"}));
        ASSERT_NE(addressId, 0) << name;
        ASSERT_TRUE(fake_->addressReply(addressId, kAdd, 0, host.c_str(), ipv4("10.0.1.1")));
        ASSERT_TRUE(recorder_.waitFor(static_cast<std::size_t>(i) + 1)) << name;
    }
    EXPECT_EQ(manager_.devices().size(), 40u);
}

// Dozens of scanners announced at once (a plant; on a dual-stack desktop each is browsed twice):
// every one is looked up and reported, with no more lookups open at a time than the bound, and
// lookups the library refuses on the way are tried again rather than dropped.
TEST_F(DiscoveryTest, EveryOneOfManyAnnouncedScannersIsReported) {
    const int announced = 70;
    const int bound = static_cast<int>(DnsSdDeviceNotifier::kMaxOpenLookups);
    testing::internal::CaptureStderr();
    fake_->refuse(FakeResolve, 1);
    for (int i = 0; i < announced; ++i) {
        const std::string name = "Crowd" + std::to_string(i);
        ASSERT_TRUE(fake_->browseReply(browse_, kAdd, 1, name.c_str()));
        ASSERT_TRUE(fake_->browseReply(browse_, kAdd, 1, name.c_str()));  // the IPv6 result
    }
    // The refused lookup is tried again a little later, with as many others as the bound allows.
    EXPECT_TRUE(fake_->waitCounts(FakeResolve, bound, 0, kWaitMs))
        << fake_->openCount(FakeResolve) << " open";
    for (int i = 0; i < announced; ++i) {
        const std::string name = "Crowd" + std::to_string(i);
        const std::string host = "crowd" + std::to_string(i) + ".local.";
        const int addressId = resolve(fake_.query(FakeResolve, name), name + "._tavi._tcp.local.",
                                      host, 2111, txt({}));
        ASSERT_NE(addressId, 0) << name;
        ASSERT_TRUE(fake_->addressReply(addressId, kAdd, 0, host.c_str(),
                                        htonl(0x0A000300 + static_cast<std::uint32_t>(i))));
    }
    ASSERT_TRUE(recorder_.waitFor(announced));
    EXPECT_EQ(manager_.devices().size(), static_cast<std::size_t>(announced));
    // One lookup per scanner although each was browsed twice.
    EXPECT_EQ(fake_->releasedCount(FakeResolve) + fake_->openCount(FakeResolve), announced);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("refused a resolve"), std::string::npos) << said;
}

TEST_F(DiscoveryTest, StopReleasesEveryQueryAndStartBrowsesAgain) {
    const int resolveId = announce("Paused");
    resolve(resolveId, "Paused._tavi._tcp.local.", "paused.local.", 2111, txt({"model=P"}));
    announce("Waiting");
    manager_.stopMonitoring();
    for (int kind = 0; kind < FakeKindCount; ++kind) {
        EXPECT_EQ(fake_->openCount(kind), 0) << "kind " << kind;
    }
    manager_.startMonitoring();
    browse_ = fake_.query(FakeBrowse, "_tavi._tcp", 1);
    ASSERT_NE(browse_, 0);
    const int again = announce("Paused", 1);
    const int addressId =
        resolve(again, "Paused._tavi._tcp.local.", "paused.local.", 2111, txt({"model=P"}), 1);
    ASSERT_TRUE(fake_->addressReply(addressId, kAdd, 0, "paused.local.", ipv4("10.0.3.1")));
    ASSERT_TRUE(recorder_.waitFor(1));
    EXPECT_EQ(recorder_.events()[0].name, "Paused");
}

struct EscapedName {
    const char *browsed;
    const char *fullName;
};

TEST_F(DiscoveryTest, EscapedInstanceNamesAreReportedAndRemovedByTheirBrowsedName) {
    const EscapedName cases[] = {
        {"Scanner One", "Scanner\\032One._tavi._tcp.local."},
        {"a.b", "a\\.b._tavi._tcp.local."},
        {"back\\slash", "back\\\\slash._tavi._tcp.local."},
        {"Sch\xC3\xA4r (2)", "Sch\\195\\164r\\032(2)._tavi._tcp.local."},
    };
    std::size_t expected = 0;
    for (const EscapedName &c : cases) {
        SCOPED_TRACE(c.browsed);
        const int resolveId = announce(c.browsed);
        ASSERT_NE(resolveId, 0);
        const int addressId = resolve(resolveId, c.fullName, "host.local.", 2111, txt({"model=M"}),
                                      static_cast<int>(expected / 2));
        ASSERT_TRUE(fake_->addressReply(addressId, kAdd, 0, "host.local.", ipv4("10.0.0.5")));
        ASSERT_TRUE(recorder_.waitFor(++expected));
        EXPECT_EQ(recorder_.events().back().name, c.browsed);
        ASSERT_TRUE(remove(c.browsed));
        ASSERT_TRUE(recorder_.waitFor(++expected));
        EXPECT_EQ(recorder_.events().back().event, Detached);
        EXPECT_EQ(recorder_.events().back().name, c.browsed);
    }
    EXPECT_TRUE(manager_.devices().empty());
}

// A scanner whose address changed without announcing its service again (a DHCP renewal):
// asked again, discovery resolves it once more and keeps the address query open for its
// window, where the cache's old address comes first and the responder's new one flushes it.
// The new address is reported at once, the old one lost; a second request while the look-up
// is open asks nothing more.
TEST_F(DiscoveryTest, LookedUpAgainTheScannerIsFoundAtItsNewAddress) {
    // The removal below must come while the look-up is open, however slow the machine.
    notifier_.setLookUpAgainWindow(std::chrono::milliseconds(kWaitMs - 2000));
    const std::string record = txt({"model=TAVI-S1"});
    const int first =
        resolve(announce("Hall"), "Hall._tavi._tcp.local.", "hall.local.", 2104, record);
    ASSERT_TRUE(fake_->addressReply(first, kAdd, 0, "hall.local.", ipv4("10.0.0.50")));
    ASSERT_TRUE(recorder_.waitFor(1));

    manager_.lookUpAgain("Hall");
    manager_.lookUpAgain("Hall");
    const int again = fake_.query(FakeResolve, "Hall", 1);
    ASSERT_NE(again, 0);
    const int address = resolve(again, "Hall._tavi._tcp.local.", "hall.local.", 2104, record, 1);
    ASSERT_NE(address, 0);
    ASSERT_TRUE(
        fake_->addressReply(address, kAdd | kMoreComing, 0, "hall.local.", ipv4("10.0.0.50")));
    ASSERT_TRUE(fake_->addressReply(address, kAdd, 0, "hall.local.", ipv4("10.0.0.51")));
    ASSERT_TRUE(recorder_.waitFor(2));
    ASSERT_TRUE(fake_->addressReply(address, 0, 0, "hall.local.", ipv4("10.0.0.50")));
    ASSERT_TRUE(recorder_.waitFor(3));

    const auto events = recorder_.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].event, Attached);
    EXPECT_EQ(events[1].name, "Hall");
    EXPECT_EQ(events[1].address, ipv4("10.0.0.51"));
    EXPECT_EQ(events[1].port, htons(2104));
    EXPECT_EQ(events[1].properties.at("model"), "TAVI-S1");
    EXPECT_EQ(events[2].event, Detached);
    EXPECT_EQ(events[2].address, ipv4("10.0.0.50"));
    const auto devices = manager_.devices();
    ASSERT_EQ(devices.size(), 1u);
    const auto *location = dynamic_cast<const NetworkLocation *>(devices.front().location());
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->address(), ipv4("10.0.0.51"));
    EXPECT_TRUE(fake_->waitNoneOpen(FakeGetAddrInfo, kWaitMs));
    EXPECT_EQ(fake_->releasedCount(FakeResolve), 2);
}

// A look-up asked again that finds no other address (the scanner is off, or only its old
// address answers) keeps the device; an instance that is not browsed is not looked up.
TEST_F(DiscoveryTest, LookedUpAgainWithoutANewAddressTheDeviceStays) {
    const struct {
        const char *what;
        bool answered;
    } cases[] = {{"the old address answers", true}, {"nothing answers", false}};
    const std::string record = txt({"model=TAVI-S1"});
    const int first =
        resolve(announce("Hall"), "Hall._tavi._tcp.local.", "hall.local.", 2104, record);
    ASSERT_TRUE(fake_->addressReply(first, kAdd, 0, "hall.local.", ipv4("10.0.0.50")));
    ASSERT_TRUE(recorder_.waitFor(1));
    int n = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        manager_.lookUpAgain("Hall");
        const int again = fake_.query(FakeResolve, "Hall", n);
        ASSERT_NE(again, 0);
        const int address =
            resolve(again, "Hall._tavi._tcp.local.", "hall.local.", 2104, record, n++);
        ASSERT_NE(address, 0);
        if (c.answered) {
            ASSERT_TRUE(fake_->addressReply(address, kAdd, 0, "hall.local.", ipv4("10.0.0.50")));
        }
        ASSERT_TRUE(fake_->waitNoneOpen(FakeGetAddrInfo, kWaitMs));
        settleBrowse();
        EXPECT_EQ(recorder_.events().size(), 1u);
        EXPECT_EQ(manager_.devices().size(), 1u);
    }
    manager_.lookUpAgain("Elsewhere");
    settleBrowse();
    int ids[1] = {};
    EXPECT_FALSE(fake_->waitQueries(FakeResolve, "Elsewhere", 1, 0, ids));
}

// The fallback: without DNSServiceGetAddrInfo the host's A record is queried instead.
class FallbackDiscoveryTest : public DiscoveryTest {
protected:
    FallbackDiscoveryTest() : DiscoveryTest(FAKE_DNSSD_NO_ADDRINFO, 300) {}
    int addressKind() const override { return FakeQueryRecord; }
};

TEST_F(FallbackDiscoveryTest, AnswersTheAddressThroughAnARecordQuery) {
    const int resolveId = announce("Avahi Style");
    const int recordId = resolve(resolveId, "Avahi\\032Style._tavi._tcp.local.", "vm.local", 2111,
                                 txt({"model=TAVI-S1"}));
    ASSERT_NE(recordId, 0);
    std::uint32_t flags = 1, interfaceIndex = 0;
    std::uint16_t rrtype = 0, rrclass = 0;
    ASSERT_TRUE(fake_->queryArgs(recordId, &flags, &interfaceIndex, &rrtype, &rrclass));
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(interfaceIndex, 1u);
    EXPECT_EQ(rrtype, 1);   // A
    EXPECT_EQ(rrclass, 1);  // IN
    ASSERT_TRUE(fake_->addressReply(recordId, kAdd, 0, "vm.local", ipv4("192.168.10.100")));
    ASSERT_TRUE(recorder_.waitFor(1));
    const Event found = recorder_.events().at(0);
    EXPECT_EQ(found.name, "Avahi Style");
    EXPECT_EQ(found.address, ipv4("192.168.10.100"));
    EXPECT_EQ(found.port, htons(2111));
    EXPECT_EQ(found.properties.at("model"), "TAVI-S1");
    EXPECT_TRUE(fake_->waitNoneOpen(FakeQueryRecord, kWaitMs));
}

TEST_F(FallbackDiscoveryTest, AnUnansweredAddressQueryEndsByItself) {
    const int resolveId = announce("Silent");
    const int recordId =
        resolve(resolveId, "Silent._tavi._tcp.local.", "silent.local", 2111, txt({"model=S"}));
    ASSERT_NE(recordId, 0);
    // Nobody answers: after the time-out the query is released and nothing is reported.
    ASSERT_TRUE(fake_->waitNoneOpen(FakeQueryRecord, kWaitMs));
    EXPECT_EQ(fake_->releasedCount(FakeQueryRecord), 1);
    EXPECT_TRUE(recorder_.events().empty());
}

// avahi-daemon starts after the program (a desktop's autostart): the notifier says so once, is
// registered all the same, keeps trying, says when it got through and then finds scanners.
TEST(DiscoveryWithLateService, KeepsTryingAndFindsScannersOnceTheServiceIsThere) {
    FakeDnsSd fake(FAKE_DNSSD);
    ASSERT_TRUE(fake.ok());
    DnsSdDeviceNotifier notifier(FAKE_DNSSD);
    DeviceManager manager;
    Recorder recorder;
    fake->refuse(FakeBrowse, 3);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(manager.registerNotifier(&notifier)) << "the service is not there yet";
    manager.registerDeviceEventCallback(
        [&recorder](DeviceEvent event, const DeviceInfo &info) { recorder(event, info); });
    manager.startMonitoring();
    const int browse = fake.query(FakeBrowse, "_tavi._tcp", 0, kWaitMs);
    ASSERT_NE(browse, 0) << "the browse was not tried again";
    ASSERT_TRUE(fake->browseReply(browse, kAdd, 1, "Late"));
    const int addressId = [&] {
        const int resolveId = fake.query(FakeResolve, "Late");
        EXPECT_TRUE(fake->resolveReply(resolveId, 0, "Late._tavi._tcp.local.", "late.local.",
                                       htons(2111), "", 0));
        return fake.query(FakeGetAddrInfo, "late.local.");
    }();
    ASSERT_TRUE(fake->addressReply(addressId, kAdd, 0, "late.local.", ipv4("10.0.4.1")));
    ASSERT_TRUE(recorder.waitFor(1));
    // The discovery thread marks the browse open just after the library took it, so only once
    // it has handled the replies to that browse is the mark certainly there.
    EXPECT_TRUE(notifier.connected());
    manager.stopMonitoring();
    const std::string said = testing::internal::GetCapturedStderr();
    const auto count = [&said](const std::string &text) {
        std::size_t n = 0;
        for (auto at = said.find(text); at != std::string::npos; at = said.find(text, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("cannot reach the DNS-SD service"), 1u) << said;
    EXPECT_EQ(count("reached the DNS-SD service"), 1u) << said;
    EXPECT_EQ(recorder.events().at(0).name, "Late");
}

TEST(DiscoveryWithoutLibrary, RunsAndFindsNothing) {
    testing::internal::CaptureStderr();
    DnsSdDeviceNotifier notifier("/nonexistent/libdns_sd.so.1");
    // Standard error tells the user which library is missing.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("/nonexistent/libdns_sd.so.1"),
              std::string::npos);
    DeviceManager manager;
    int events = 0;
    EXPECT_FALSE(manager.registerNotifier(&notifier));
    manager.registerDeviceEventCallback([&](DeviceEvent, const DeviceInfo &) { ++events; });
    manager.startMonitoring();
    manager.stopMonitoring();
    // Started on its own it runs and stops at once all the same.
    notifier.start();
    notifier.stop();
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(manager.devices().empty());
}

}  // namespace
