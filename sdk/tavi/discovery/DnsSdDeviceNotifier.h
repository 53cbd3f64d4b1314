#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/tavi/discovery/BrowsedInstances.h"
#include "sdk/tavi/discovery/DeviceNotifier.h"
#include "sdk/tavi/discovery/DnsSdApi.h"
#include "sdk/tavi/discovery/DnsSdLibrary.h"
#include "sdk/tavi/discovery/ResolvedService.h"
#include "sdk/tavi/discovery/SocketWatch.h"

namespace tavi_sdk {

// Finds scanners through DNS-SD: browses "_tavi._tcp", resolves each instance, looks up its
// host's IPv4 address and reports it. One scanner is browsed once per interface and protocol;
// it is reported once per address and port, and lost when the last of its browse results is
// withdrawn. When the DNS-SD service goes away (avahi-daemon restarted) the browse is opened
// again once the service is back; devices found before stay listed unless the new browse has not
// seen them again within kConfirmationPeriod; a service that is not there yet at start (a
// desktop that starts avahi-daemon after the program) is waited for the same way. Both are said
// once on standard error, and once more when the service is reached.
//
// One discovery thread waits on the DNS-SD sockets and a wake-up signal, with the time-out of
// its next deadline, and runs every reply: idle, it does not wake. Lookups (resolve, then
// address) run in parallel, at most kMaxOpenLookups at a time; further instances wait their
// turn in arrival order, and a lookup the library refuses is tried again later, never dropped.
class DnsSdDeviceNotifier : public DeviceNotifier {
public:
    static constexpr const char *kServiceType = "_tavi._tcp";
    // How often a failed browse is tried again.
    static constexpr std::chrono::milliseconds kBrowseRetryPeriod{1000};
    // How long a re-opened browse has to report the devices listed before it.
    static constexpr std::chrono::milliseconds kConfirmationPeriod{10000};
    // Lookups open at once. With Avahi each holds a connection to the daemon and a thread.
    static constexpr std::size_t kMaxOpenLookups = 32;
    // How long a lookup that the library refused waits before it is tried again.
    static constexpr std::chrono::milliseconds kLookupRetryPeriod{1000};
    // How long each query of a look-up asked again stays open. A responder's new address
    // record follows a cached one within about a second, the cache's old entry goes a second
    // after that.
    static constexpr std::chrono::milliseconds kLookUpAgainWindow{3000};

    // The process-wide notifier on the platform's DNS-SD library.
    static DnsSdDeviceNotifier &instance();

    // A notifier on the DNS-SD library of that file name (tests load their own); an address
    // query that the library emulates gives up after `addressQueryTimeoutMs`.
    explicit DnsSdDeviceNotifier(const std::string &libraryFile = DnsSdLibrary::defaultFileName(),
                                 int addressQueryTimeoutMs = DnsSdLibrary::kAddressQueryTimeoutMs);
    ~DnsSdDeviceNotifier() override;
    DnsSdDeviceNotifier(const DnsSdDeviceNotifier &) = delete;
    DnsSdDeviceNotifier &operator=(const DnsSdDeviceNotifier &) = delete;

    // Opens the browse. False without the library or when the DNS-SD service cannot be reached
    // now; the discovery thread then keeps trying once started. Not while running.
    bool init() override;
    // Starts the discovery thread (re-opening the browse after a stop). Throws
    // std::system_error when the thread cannot start.
    void start() override;
    // Wakes and joins the thread at once (after the reply in hand), then releases the browse
    // and every open query; devices not yet reported are forgotten.
    void stop() override;
    // The browse is open (the DNS-SD service was reached); any thread.
    bool connected() const { return connected_.load(); }
    // Resolves instance `name` again on every interface it is browsed on (see above); nothing
    // while a look-up asked again for it is open or when it is not browsed. Any thread.
    void lookUpAgain(const std::string &name) override;
    // Test seam: how long the queries of a look-up asked again stay open (kLookUpAgainWindow
    // unless set), for look-ups opened after the call. Any thread.
    void setLookUpAgainWindow(std::chrono::milliseconds window) {
        lookUpAgainWindowMs_.store(window.count());
    }

private:
    enum class QueryKind { Browse, Resolve, Address };
    struct Query {
        dnssd::Ref ref = nullptr;
        dnssd::Socket socket = dnssd::kInvalidSocket;
        QueryKind kind = QueryKind::Browse;
        std::string instance;  // the browsed instance name a resolve or address query is for
        std::string regtype;   // a resolve's service type and domain, to look it up again
        std::string domain;
        std::uint32_t interfaceIndex = 0;
        bool finished = false;  // released after the replies in hand are handled
        bool answered = false;  // an address query delivered an address
        bool again = false;     // part of a look-up asked again, closed at closeAt
        std::chrono::steady_clock::time_point closeAt;
    };

    static void QUILLON_DNSSD_API onBrowseReply(dnssd::Ref ref, dnssd::Flags flags,
                                                std::uint32_t interfaceIndex,
                                                dnssd::ErrorType error, const char *serviceName,
                                                const char *regtype, const char *replyDomain,
                                                void *context);
    static void QUILLON_DNSSD_API onResolveReply(dnssd::Ref ref, dnssd::Flags flags,
                                                 std::uint32_t interfaceIndex,
                                                 dnssd::ErrorType error, const char *fullName,
                                                 const char *hostTarget, std::uint16_t port,
                                                 std::uint16_t txtLen,
                                                 const unsigned char *txtRecord, void *context);
    static void QUILLON_DNSSD_API onAddressReply(dnssd::Ref ref, dnssd::Flags flags,
                                                 std::uint32_t interfaceIndex,
                                                 dnssd::ErrorType error, const char *hostName,
                                                 const struct sockaddr *address, std::uint32_t ttl,
                                                 void *context);

    // A browsed instance whose lookup waits for a free slot or for its retry time.
    struct WaitingLookup {
        std::string instance;
        std::string regtype;
        std::string domain;
        std::uint32_t interfaceIndex = 0;
        std::chrono::steady_clock::time_point notBefore;
        bool again = false;
    };

    void run();
    // How long the thread may wait before a deadline (browse retry, confirmation, lookup retry)
    // is due; kForever when none is.
    std::chrono::milliseconds timeUntilNextDeadline() const;
    bool browsing() const;
    // Opens lookups from the waiting list while fewer than kMaxOpenLookups are open.
    void startWaitingLookups();
    std::size_t openLookups() const;
    bool lookupKnown(const std::string &instance, std::uint32_t interfaceIndex) const;
    // A lookup call failed: said once until one succeeds again.
    void lookupRefused(const char *what, dnssd::ErrorType error);
    // Opens the browse; on success devices listed before must be browsed again in time.
    bool openBrowse();
    // The browse's connection failed: its results are void, every query is released, and
    // the browse is opened again after kBrowseRetryPeriod.
    void browseFailed(dnssd::Ref ref);
    // Reports lost the devices that a re-opened browse did not confirm in time.
    void expireUnconfirmed();
    void reportLost(const std::string &name, std::size_t count);
    void reportFound(const ResolvedService &service, std::uint32_t address);
    // Queues a look-up asked again for each instance requested (discovery thread).
    void startLookUpsAgain();
    // Closes the queries of look-ups asked again whose window has passed.
    void closeLookUpsAgain();
    // Once no query of an instance's look-up asked again is open or waiting: reports lost what
    // it replaced.
    void finishLookUpsAgain();
    void handleAddressAgain(Query &query, const char *hostName, bool added, std::uint32_t address);
    void handleBrowse(dnssd::Flags flags, std::uint32_t interfaceIndex, const char *name,
                      const char *regtype, const char *domain);
    void handleResolve(dnssd::Ref ref, dnssd::Flags flags, std::uint32_t interfaceIndex,
                       const char *fullName, const char *hostTarget, std::uint16_t port,
                       std::uint16_t txtLen, const unsigned char *txtRecord);
    // `hostName` is null for a reply that names no IPv4 address.
    void handleAddress(dnssd::Ref ref, dnssd::Flags flags, const char *hostName, bool added,
                       std::uint32_t address);
    // Appends a new query to the reference list and its socket to the watch set. When the
    // socket cannot be watched the query is released at once and false is returned.
    bool track(dnssd::Ref ref, QueryKind kind, const std::string &instance,
               std::uint32_t interfaceIndex);
    Query *findQuery(dnssd::Ref ref);
    void finish(dnssd::Ref ref);
    // Releases every finished query, with its socket and its pending records.
    void releaseFinished();
    void releaseAll();
    void fillProperties(const std::string &txt, DeviceInfo &info);

    DnsSdLibrary library_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    // Touched by init/start/stop while no thread runs, and by the discovery thread.
    std::list<Query> references_;
    SocketWatch watchSet_;
    std::list<ResolvedService> pending_;
    std::deque<WaitingLookup> waiting_;
    BrowsedInstances instances_;
    std::chrono::steady_clock::time_point nextBrowseAttempt_;
    std::chrono::steady_clock::time_point confirmationDeadline_;
    bool awaitingConfirmation_ = false;
    bool serviceLost_ = false;     // the outage was reported on standard error
    bool lookupsRefused_ = false;  // a refused lookup was reported on standard error
    std::atomic<bool> connected_{false};
    std::atomic<std::int64_t> lookUpAgainWindowMs_{kLookUpAgainWindow.count()};
    std::chrono::milliseconds lookUpAgainWindow() const {
        return std::chrono::milliseconds(lookUpAgainWindowMs_.load());
    }
    std::mutex lookUpRequestsMutex_;
    std::vector<std::string> lookUpRequests_;  // instance names; any thread adds
    // Instances looked up again, each with the devices the new look-up has found so far.
    std::map<std::string, std::vector<BrowsedInstances::Device>> askedAgain_;
};

}  // namespace tavi_sdk
