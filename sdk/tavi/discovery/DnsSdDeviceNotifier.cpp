/*
 * Finds scanners through DNS-SD and reports them found, lost or moved. A browse names instances;
 * each waits in waiting_, is resolved to a host, port and TXT record, then has its host's IPv4
 * address asked, and is reported once that arrives. One thread does this in run(): it opens what
 * is due, sleeps until a socket is readable or a deadline passes, and lets the library call the
 * static reply functions. Replies only mark tracked queries finished; releaseFinished frees them
 * later. Other threads hand in names through lookUpAgain and touch the query lists only while the
 * thread is not running.
 */
#include "sdk/tavi/discovery/DnsSdDeviceNotifier.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <system_error>

#include "sdk/tavi/discovery/ServiceName.h"
#include "sdk/tavi/transport/NetworkLocation.h"

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#endif

namespace tavi_sdk {

using namespace dnssd;

DnsSdDeviceNotifier &DnsSdDeviceNotifier::instance() {
    static DnsSdDeviceNotifier notifier;
    return notifier;
}

DnsSdDeviceNotifier::DnsSdDeviceNotifier(const std::string &libraryFile, int addressQueryTimeoutMs)
    : library_(libraryFile, addressQueryTimeoutMs) {
    if (!library_.isLoaded()) {
        // The program runs on without it; this is the user's one hint why no scanner appears.
        std::cerr << "tavi_sdk: cannot load the DNS-SD library " << libraryFile
                  << ": newer-family (TAVI) scanners will not be found. On Debian it comes with "
                     "libavahi-compat-libdnssd1 and needs a running avahi-daemon.\n";
    }
}

DnsSdDeviceNotifier::~DnsSdDeviceNotifier() {
    // A joinable thread in a destroyed object would end the process.
    stop();
    // An init without a start leaves a browse open that stop() passes over, because stop() returns
    // at once when nothing runs.
    releaseAll();
}

bool DnsSdDeviceNotifier::init() {
    // The running thread works on the query lists without a lock, so releasing them here would
    // pull them away beneath it.
    if (running_) {
        return false;
    }
    // Drops the browse of an earlier init, so that calling init twice does not leave two of them
    // open.
    releaseAll();
    if (openBrowse()) {
        return true;
    }
    // Without the library the constructor said so already; nothing will change that.
    if (library_.isLoaded() && !serviceLost_) {
        serviceLost_ = true;
        std::fprintf(stderr,
                     "TAVI discovery: cannot reach the DNS-SD service (is avahi-daemon "
                     "running?); trying again every second\n");
    }
    return false;
}

bool DnsSdDeviceNotifier::browsing() const {
    return std::any_of(references_.begin(), references_.end(), [](const Query &query) {
        return query.kind == QueryKind::Browse && !query.finished;
    });
}

bool DnsSdDeviceNotifier::openBrowse() {
    const auto now = std::chrono::steady_clock::now();
    // Set before the attempt, so that a failed one also waits out the period; otherwise run()
    // would try again without a pause.
    nextBrowseAttempt_ = now + kBrowseRetryPeriod;
    Ref browse = nullptr;
    // track releases the reference itself when it refuses it, so neither kind of failure leaves
    // anything to free here.
    if (library_.browse(&browse, 0, 0, kServiceType, "", &onBrowseReply, this) != kErrNoError ||
        !track(browse, QueryKind::Browse, std::string(), 0)) {
        return false;
    }
    // Devices reported before the service was lost are still listed by the manager. The new browse
    // has kConfirmationPeriod to name their instances again; expireUnconfirmed reports those it
    // did not name as lost.
    if (!instances_.unconfirmed().empty()) {
        awaitingConfirmation_ = true;
        confirmationDeadline_ = now + kConfirmationPeriod;
    }
    connected_ = true;
    if (serviceLost_) {
        serviceLost_ = false;
        std::fprintf(stderr, "TAVI discovery: reached the DNS-SD service; browsing\n");
    }
    return true;
}

void DnsSdDeviceNotifier::browseFailed(Ref ref) {
    const Query *browse = findQuery(ref);
    // One failure can arrive twice, as an error reply and then as the result of processResult. The
    // second call finds the browse finished and changes nothing, so the retry time is not pushed
    // back.
    if (!browse || browse->finished) {
        return;
    }
    // Every query shares the failed connection to the service.
    for (Query &query : references_) {
        query.finished = true;
    }
    instances_.forgetBrowseResults();
    // Waiting lookups can go because the next browse names the present instances again and queues
    // new ones. Records in pending_ go with their address queries in releaseFinished.
    waiting_.clear();
    askedAgain_.clear();
    connected_ = false;
    awaitingConfirmation_ = false;
    nextBrowseAttempt_ = std::chrono::steady_clock::now() + kBrowseRetryPeriod;
    if (!serviceLost_) {
        serviceLost_ = true;
        std::fprintf(stderr,
                     "TAVI discovery: lost the DNS-SD service (is avahi-daemon running?); "
                     "browsing again once it is back\n");
    }
}

void DnsSdDeviceNotifier::expireUnconfirmed() {
    if (!awaitingConfirmation_ || std::chrono::steady_clock::now() < confirmationDeadline_) {
        return;
    }
    awaitingConfirmation_ = false;
    for (const std::string &name : instances_.unconfirmed()) {
        // One instance can have been reported at several addresses, and each of them needs its own
        // lost call.
        reportLost(name, instances_.takeReported(name).size());
    }
}

void DnsSdDeviceNotifier::reportLost(const std::string &name, std::size_t count) {
    // The manager drops one device of that name per call.
    for (std::size_t i = 0; i < count && deviceLostCallback; ++i) {
        deviceLostCallback(name);
    }
}

void DnsSdDeviceNotifier::reportFound(const ResolvedService &service, std::uint32_t address) {
    // Address and port go on just as the library delivered them; no byte order is changed on the
    // way.
    const NetworkLocation location(address, service.port);
    DeviceInfo info(service.name, &location);
    fillProperties(service.txt, info);
    if (deviceFoundCallback) {
        deviceFoundCallback(info);
    }
}

void DnsSdDeviceNotifier::lookUpAgain(const std::string &name) {
    {
        // This mutex guards the request list alone. A name that is already queued has not been
        // picked up yet, so a second entry would add nothing.
        std::lock_guard<std::mutex> lock(lookUpRequestsMutex_);
        if (std::find(lookUpRequests_.begin(), lookUpRequests_.end(), name) !=
            lookUpRequests_.end()) {
            return;
        }
        lookUpRequests_.push_back(name);
    }
    // Ends the thread's wait, which has no time limit when no deadline is pending; the request
    // would otherwise lie there until some reply came in.
    watchSet_.wake();
}

void DnsSdDeviceNotifier::startLookUpsAgain() {
    std::vector<std::string> requests;
    {
        std::lock_guard<std::mutex> lock(lookUpRequestsMutex_);
        // Swapping the list out keeps the lock short, so callers are not held up by the work
        // below.
        requests.swap(lookUpRequests_);
    }
    const auto now = std::chrono::steady_clock::now();
    for (const std::string &name : requests) {
        std::vector<std::uint32_t> interfaces;
        WaitingLookup lookup;
        // Skips a name whose earlier request is still under way, and one the browse does not
        // currently know, for which there is no type or domain to resolve with.
        if (askedAgain_.count(name) != 0 ||
            !instances_.browsedOn(name, interfaces, lookup.regtype, lookup.domain)) {
            continue;
        }
        // The empty entry marks the request as under way. handleAddressAgain fills it with the
        // addresses that are current, and finishLookUpsAgain evaluates and erases it.
        askedAgain_[name];
        lookup.instance = name;
        // Due at once: startWaitingLookups runs next in the same pass and can open it if a slot is
        // free.
        lookup.notBefore = now;
        lookup.again = true;
        for (std::uint32_t interfaceIndex : interfaces) {
            // A lookup that is open or waiting asks the service afresh anyway.
            if (!lookupKnown(name, interfaceIndex)) {
                lookup.interfaceIndex = interfaceIndex;
                waiting_.push_back(lookup);
            }
        }
    }
}

void DnsSdDeviceNotifier::closeLookUpsAgain() {
    const auto now = std::chrono::steady_clock::now();
    for (Query &query : references_) {
        // startWaitingLookups sets closeAt on ordinary resolves too, so the again flag has to be
        // tested; without it an ordinary lookup would be cut off by the window.
        if (query.again && !query.finished && query.closeAt <= now) {
            query.finished = true;
        }
    }
}

void DnsSdDeviceNotifier::finishLookUpsAgain() {
    for (auto it = askedAgain_.begin(); it != askedAgain_.end();) {
        const std::string &name = it->first;
        // A request is under way while one of its lookups waits, perhaps for a retry, or one of
        // its resolve or address queries is open. Judging it earlier could withdraw an address
        // that another interface is about to confirm.
        const bool open =
            std::any_of(waiting_.begin(), waiting_.end(),
                        [&](const WaitingLookup &w) { return w.again && w.instance == name; }) ||
            std::any_of(references_.begin(), references_.end(), [&](const Query &query) {
                return query.again && !query.finished && query.instance == name;
            });
        if (open) {
            ++it;
            continue;
        }
        // With no answer at all nothing is withdrawn, and the scanner keeps its old location. If
        // it was reported at A and the window ended with only B current, B has already been
        // reported found and A is now reported lost.
        if (!it->second.empty()) {
            for (const BrowsedInstances::Device &device :
                 instances_.takeReportedExcept(name, it->second)) {
                const NetworkLocation location(device.first, device.second);
                if (addressLostCallback) {
                    addressLostCallback(DeviceInfo(name, &location));
                }
            }
        }
        // Erased last, because name refers to the key of this entry.
        it = askedAgain_.erase(it);
    }
}

void DnsSdDeviceNotifier::start() {
    if (running_) {
        return;
    }
    if (!browsing()) {
        // Has to come before running_ is set, since init refuses to work while it is.
        init();  // after a stop; without the service the thread tries again
    }
    // Set before the thread exists, because run() leaves its loop as soon as it reads false. If
    // the thread cannot be created the flag is taken back, so that a later start is not ignored.
    running_ = true;
    try {
        thread_ = std::thread(&DnsSdDeviceNotifier::run, this);
    } catch (...) {
        running_ = false;
        throw;
    }
}

void DnsSdDeviceNotifier::stop() {
    if (!running_) {
        return;
    }
    // The flag comes first and the wake-up second, so that the woken thread sees it and leaves the
    // loop. The lists may be released only after the join, as the thread uses them without a lock.
    // Not to be called from one of the callbacks: the thread would be joining itself.
    running_ = false;
    watchSet_.wake();
    if (thread_.joinable()) {
        thread_.join();
    }
    connected_ = false;
    // Each open query holds a socket and, with Avahi, a thread of its own.
    releaseAll();
    instances_.forgetBrowseResults();
}

void DnsSdDeviceNotifier::run() {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "tavi-discovery");
#endif
    // The order within a pass matters. New requests are queued before the waiting lookups are
    // started, so they can open in the same pass. Expired windows are closed before the release,
    // which frees their queries, and only then are requests judged complete. A slot freed by
    // closing is used in the next pass, which follows at once because timeUntilNextDeadline then
    // returns zero for a lookup already due.
    while (running_) {
        if (!browsing() && std::chrono::steady_clock::now() >= nextBrowseAttempt_) {
            openBrowse();
        }
        expireUnconfirmed();
        startLookUpsAgain();
        startWaitingLookups();
        closeLookUpsAgain();
        releaseFinished();
        finishLookUpsAgain();
        const std::vector<Socket> ready = watchSet_.waitReadable(timeUntilNextDeadline());
        if (ready.empty()) {
            continue;  // a deadline, or stop
        }
        // Replies append new queries at the end and only mark finished ones, so the walk stays
        // valid; finished queries are released after it.
        for (auto it = references_.begin(); it != references_.end(); ++it) {
            // The finished test also covers queries that an earlier reply in this same walk has
            // ended, for instance all of them after a failed browse.
            if (it->finished || std::find(ready.begin(), ready.end(), it->socket) == ready.end()) {
                continue;
            }
            // A failed browse would leave its socket readable for ever: the loop would spin.
            if (library_.processResult(it->ref) != kErrNoError) {
                if (it->kind == QueryKind::Browse) {
                    browseFailed(it->ref);
                } else {
                    it->finished = true;
                }
            }
        }
        // Done again after the replies, so that sockets and slots are free and a completed request
        // is settled before the next wait.
        releaseFinished();
        finishLookUpsAgain();
    }
}

std::chrono::milliseconds DnsSdDeviceNotifier::timeUntilNextDeadline() const {
    using Clock = std::chrono::steady_clock;
    Clock::time_point next = Clock::time_point::max();
    if (!browsing()) {
        // Without a browse the next thing due is the attempt to open one.
        next = nextBrowseAttempt_;
    }
    if (awaitingConfirmation_) {
        next = std::min(next, confirmationDeadline_);
    }
    // Only the front counts, because startWaitingLookups stops at the first lookup that is not
    // due. With every slot taken the waiting lookups set no deadline: one already due would make
    // the wait zero and the loop spin until a slot came free.
    if (!waiting_.empty() && openLookups() < kMaxOpenLookups) {
        next = std::min(next, waiting_.front().notBefore);
    }
    for (const Query &query : references_) {
        if (query.again && !query.finished) {
            next = std::min(next, query.closeAt);
        }
    }
    if (next == Clock::time_point::max()) {
        return SocketWatch::kForever;
    }
    // The cast below cuts off fractions, so a millisecond is added: 2.7 ms left gives 2 + 1 = 3
    // ms, and 0.4 ms gives 1 ms. Without it, 0.4 ms would become 0 and the loop would spin until
    // the deadline.
    const auto left = next - Clock::now();
    if (left <= Clock::duration::zero()) {
        return std::chrono::milliseconds(0);
    }
    // Rounded up, so that the deadline has passed when the wait ends.
    return std::chrono::duration_cast<std::chrono::milliseconds>(left) +
           std::chrono::milliseconds(1);
}

std::size_t DnsSdDeviceNotifier::openLookups() const {
    // Resolves and address queries draw on the same limit. Finished ones no longer count, even
    // before they are released.
    return static_cast<std::size_t>(std::count_if(
        references_.begin(), references_.end(),
        [](const Query &query) { return query.kind != QueryKind::Browse && !query.finished; }));
}

bool DnsSdDeviceNotifier::lookupKnown(const std::string &instance,
                                      std::uint32_t interfaceIndex) const {
    // Avahi browses a service once per protocol on the same interface: one lookup serves both.
    const auto same = [&](const std::string &name, std::uint32_t index) {
        return name == instance && index == interfaceIndex;
    };
    // An open address query does not count as known, so a browse result arriving in that phase
    // starts another lookup. If that one leads to the same device, markReported keeps it from
    // being reported twice.
    return std::any_of(
               waiting_.begin(), waiting_.end(),
               [&](const WaitingLookup &w) { return same(w.instance, w.interfaceIndex); }) ||
           std::any_of(references_.begin(), references_.end(), [&](const Query &query) {
               return query.kind == QueryKind::Resolve && !query.finished &&
                      same(query.instance, query.interfaceIndex);
           });
}

void DnsSdDeviceNotifier::startWaitingLookups() {
    const auto now = std::chrono::steady_clock::now();
    std::size_t open = openLookups();
    // In arrival order: a lookup waiting for its retry holds back those behind it.
    for (auto it = waiting_.begin(); it != waiting_.end() && open < kMaxOpenLookups;) {
        if (it->notBefore > now) {
            return;
        }
        Ref resolve = nullptr;
        const ErrorType error =
            library_.resolve(&resolve, 0, it->interfaceIndex, it->instance.c_str(),
                             it->regtype.c_str(), it->domain.c_str(), &onResolveReply, this);
        // When it is track that refuses, error is still kErrNoError, so the message then shows the
        // code for success.
        if (error != kErrNoError ||
            !track(resolve, QueryKind::Resolve, it->instance, it->interfaceIndex)) {
            // The library is short of something (connections to the daemon, sockets): the
            // rest would fare no better now.
            lookupRefused("resolve", error);
            it->notBefore = now + kLookupRetryPeriod;
            return;
        }
        // track has just appended this query at the end. Type and domain are kept with it, so that
        // handleResolve can queue a retry if the address query is refused.
        Query &query = references_.back();
        query.regtype = it->regtype;
        query.domain = it->domain;
        query.again = it->again;
        query.closeAt = now + lookUpAgainWindow();
        // A resolve got through, so the next refusal is worth a message again.
        lookupsRefused_ = false;
        ++open;
        it = waiting_.erase(it);
    }
}

void DnsSdDeviceNotifier::lookupRefused(const char *what, ErrorType error) {
    // One message per run of refusals; otherwise a lasting shortage would print a line at every
    // retry.
    if (lookupsRefused_) {
        return;
    }
    lookupsRefused_ = true;
    std::fprintf(stderr,
                 "TAVI discovery: the DNS-SD library refused a %s (error %d) with %zu lookups "
                 "open; trying again in a second\n",
                 what, static_cast<int>(error), openLookups());
}

bool DnsSdDeviceNotifier::track(Ref ref, QueryKind kind, const std::string &instance,
                                std::uint32_t interfaceIndex) {
    // Takes over ref in either case: it is stored and freed by releaseFinished, or freed here when
    // its socket cannot be watched. After a false return the caller must not use it again.
    Query query;
    query.ref = ref;
    query.socket = library_.refSockFD(ref);
    query.kind = kind;
    query.instance = instance;
    query.interfaceIndex = interfaceIndex;
    if (!watchSet_.add(query.socket)) {
        // Its replies could never be handled.
        library_.refDeallocate(ref);
        return false;
    }
    references_.push_back(query);
    return true;
}

DnsSdDeviceNotifier::Query *DnsSdDeviceNotifier::findQuery(Ref ref) {
    for (Query &query : references_) {
        if (query.ref == ref) {
            return &query;
        }
    }
    // Null means the reference is no longer tracked; the reply handlers then drop the reply.
    return nullptr;
}

void DnsSdDeviceNotifier::finish(Ref ref) {
    if (Query *query = findQuery(ref)) {
        // Only marked, not freed: this can run inside processResult for the same reference, while
        // run() is walking the list.
        query->finished = true;
    }
}

void DnsSdDeviceNotifier::releaseFinished() {
    for (auto it = references_.begin(); it != references_.end();) {
        if (!it->finished) {
            ++it;
            continue;
        }
        // Copied out, because the erase destroys the query that holds them.
        const Ref ref = it->ref;
        const Socket socket = it->socket;
        it = references_.erase(it);
        // The records go with their query. Left behind, they could match a later query that
        // happens to get the same reference value.
        pending_.remove_if(
            [ref](const ResolvedService &service) { return service.addressQuery == ref; });
        // Queries can share one socket, so it is unwatched only when the last of them goes;
        // otherwise replies for the others would not wake the thread.
        const bool shared =
            std::any_of(references_.begin(), references_.end(),
                        [socket](const Query &query) { return query.socket == socket; });
        if (!shared) {
            // Unwatched before the reference is freed, since freeing it may close the socket and
            // the wait must not be given a closed one.
            watchSet_.remove(socket);
        }
        library_.refDeallocate(ref);
    }
}

void DnsSdDeviceNotifier::releaseAll() {
    // For use only while the discovery thread is not running, as in init, in stop after the join
    // and in the destructor. Nothing is reported lost here; what was reported stays recorded in
    // instances_.
    for (Query &query : references_) {
        query.finished = true;
    }
    releaseFinished();
    pending_.clear();
    waiting_.clear();
    askedAgain_.clear();
    watchSet_.clear();
}

void DnsSdDeviceNotifier::handleBrowse(Flags flags, std::uint32_t interfaceIndex, const char *name,
                                       const char *regtype, const char *domain) {
    if ((flags & kFlagsAdd) != 0) {
        // Recorded even when a lookup is already known, because removals are matched against these
        // entries and lookUpAgain takes interface, type and domain from them.
        instances_.add(name, interfaceIndex, regtype, domain);
        if (!lookupKnown(name, interfaceIndex)) {
            WaitingLookup lookup;
            lookup.instance = name;
            lookup.regtype = regtype;
            lookup.domain = domain;
            lookup.interfaceIndex = interfaceIndex;
            waiting_.push_back(std::move(lookup));
        }
        return;
    }
    const BrowsedInstances::Removal removal = instances_.remove(name, interfaceIndex);
    // Remaining means the instance is still browsed on this interface, for example over IPv6 after
    // its IPv4 result went, so its lookups stay. If it is left only on another interface, just the
    // lookups of this one end; once it is gone everywhere, all of them do.
    if (removal == BrowsedInstances::Removal::Unknown ||
        removal == BrowsedInstances::Removal::Remaining) {
        return;
    }
    // Lookups still open for the instance on this interface (or, once it is gone, anywhere)
    // would report it after it left.
    const bool gone = removal == BrowsedInstances::Removal::Gone;
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                  [&](const WaitingLookup &lookup) {
                                      return lookup.instance == name &&
                                             (gone || lookup.interfaceIndex == interfaceIndex);
                                  }),
                   waiting_.end());
    const auto leaving = [&](const std::string &instance, std::uint32_t index) {
        return instance == name && (gone || index == interfaceIndex);
    };
    for (Query &query : references_) {
        if (query.kind == QueryKind::Resolve && leaving(query.instance, query.interfaceIndex)) {
            query.finished = true;
        }
    }
    // An address query may serve other instances on the same host: only its records for this
    // one go, and the query with its last record.
    pending_.remove_if([&](const ResolvedService &service) {
        return leaving(service.instance, service.interfaceIndex);
    });
    // Runs over all open address queries, not just this instance's, and ends those that no record
    // waits for any more. If two scanners share a host and one leaves, the record of the other
    // keeps the query open.
    for (Query &query : references_) {
        if (query.kind == QueryKind::Address && !query.finished &&
            std::none_of(pending_.begin(), pending_.end(), [&query](const ResolvedService &s) {
                return s.addressQuery == query.ref;
            })) {
            query.finished = true;
        }
    }
    if (gone) {
        // The request is dropped without a verdict, as every address reported for the instance is
        // withdrawn on the next line.
        askedAgain_.erase(name);
        reportLost(name, instances_.takeReported(name).size());
    }
}

void DnsSdDeviceNotifier::handleResolve(Ref ref, Flags flags, std::uint32_t interfaceIndex,
                                        const char *fullName, const char *hostTarget,
                                        std::uint16_t port, std::uint16_t txtLen,
                                        const unsigned char *txtRecord) {
    const Query *resolve = findQuery(ref);
    if (!resolve || resolve->finished) {
        return;
    }
    // The resolve may have been made for one interface and answered with another index. The
    // browsed one is kept because removals and retries go by it; the answered one is used for the
    // address query.
    const std::string instance = resolve->instance;
    const std::uint32_t browsedInterface = resolve->interfaceIndex;
    const bool again = resolve->again;
    if (fullName && hostTarget) {
        // Scanners announced by one host share its address: a query for that host that is
        // still open answers for this one too. A look-up asked again has its own, which stays
        // open for its window.
        const auto shared =
            again ? pending_.end()
                  : std::find_if(pending_.begin(), pending_.end(),
                                 [&](const ResolvedService &service) {
                                     // An answered query is not joined, because its records were
                                     // served by the first address and a late one might wait in
                                     // vain. With two scanners on one host, the first resolve
                                     // opens the query, the second adds its record to it, and one
                                     // address reply reports both.
                                     const Query *query = findQuery(service.addressQuery);
                                     return service.hostTarget == hostTarget &&
                                            service.addressInterface == interfaceIndex && query &&
                                            !query->finished && !query->answered && !query->again;
                                 });
        // When a new query is needed, kFlagsTimeout makes the library end it with an error reply
        // if the host stays silent. Without that, a silent host would hold its slot indefinitely.
        Ref address = shared != pending_.end() ? shared->addressQuery : nullptr;
        const ErrorType error =
            address ? kErrNoError
                    : library_.getAddrInfo(&address, kFlagsTimeout, interfaceIndex, kProtocolIPv4,
                                           hostTarget, &onAddressReply, this);
        if (error != kErrNoError ||
            (shared == pending_.end() &&
             !track(address, QueryKind::Address, instance, browsedInterface))) {
            // Resolved but not looked up: the instance waits for a new lookup.
            lookupRefused("address lookup", error);
            WaitingLookup retry;
            retry.instance = instance;
            retry.regtype = resolve->regtype;
            retry.domain = resolve->domain;
            retry.interfaceIndex = browsedInterface;
            retry.notBefore = std::chrono::steady_clock::now() + kLookupRetryPeriod;
            // Carries the flag over, so that finishLookUpsAgain still counts the request as open
            // while the retry waits.
            retry.again = again;
            // The resolve can deliver more than one reply, and a browse result may have queued the
            // instance meanwhile; one waiting entry is enough.
            const bool queued =
                std::any_of(waiting_.begin(), waiting_.end(), [&](const WaitingLookup &w) {
                    return w.instance == instance && w.interfaceIndex == browsedInterface;
                });
            if (!queued) {
                waiting_.push_back(std::move(retry));
            }
        } else {
            if (again) {
                // A look-up asked again never shares a query, so the last entry is the one track
                // has just added. Its window starts anew here instead of using up what the resolve
                // left.
                Query &query = references_.back();
                query.again = true;
                query.closeAt = std::chrono::steady_clock::now() + lookUpAgainWindow();
            }
            ResolvedService service;
            service.instance = instance;
            service.interfaceIndex = browsedInterface;
            service.addressInterface = interfaceIndex;
            service.name = instanceNameFromFullName(fullName);
            service.hostTarget = hostTarget;
            service.port = port;
            if (txtRecord) {
                // Taken by length, because a TXT record is binary and may contain zero bytes.
                service.txt.assign(reinterpret_cast<const char *>(txtRecord), txtLen);
            }
            service.addressQuery = address;
            service.again = again;
            pending_.push_back(service);
        }
    }
    // By now the address query or the retry is in place, so ending the resolve does not make a
    // request asked again look complete.
    if ((flags & kFlagsMoreComing) == 0) {
        finish(ref);
    }
}

void DnsSdDeviceNotifier::handleAddress(Ref ref, Flags flags, const char *hostName, bool added,
                                        std::uint32_t address) {
    Query *query = findQuery(ref);
    if (!query || query->finished) {
        return;
    }
    // Branches off before the finish at the end: such a query stays open past its first answer,
    // until its window closes or an error reply ends it.
    if (query->again) {
        handleAddressAgain(*query, hostName, added, address);
        return;
    }
    if (!added) {
        // A removed address reports nothing here, but the reply may still be the last one and has
        // to reach the test below.
        hostName = nullptr;
    }
    // From now on handleResolve no longer attaches records to this query.
    query->answered = query->answered || hostName != nullptr;
    // The first address answers every record waiting on this query (one per scanner that the
    // host announces).
    for (auto it = pending_.begin(); hostName && it != pending_.end();) {
        if (it->addressQuery != ref || it->hostTarget != hostName) {
            ++it;
            continue;
        }
        // Another browse result of the same scanner (IPv6 beside IPv4, another interface)
        // resolves to a device that is already reported.
        if (instances_.markReported(it->instance, address, it->port)) {
            reportFound(*it, address);
        }
        // Erased whether or not it was reported. A host with two addresses is therefore reported
        // at the first only, as the second finds no record left.
        it = pending_.erase(it);
    }
    if ((flags & kFlagsMoreComing) == 0) {
        finish(ref);
    }
}

// Every answer within the window counts: an address added is reported at once (when new), one
// removed (a cache entry flushed by the responder's new record) no longer counts as current.
void DnsSdDeviceNotifier::handleAddressAgain(Query &query, const char *hostName, bool added,
                                             std::uint32_t address) {
    // Records stay in pending_ here, since later answers in the window need them. Say a scanner
    // reported at A has moved to B while the cache still holds A. A is added and the list is A,
    // with nothing to report; B is added, the list is A and B, and B is reported found; A is
    // removed and the list is B. When the window closes, finishLookUpsAgain reports A lost.
    for (const ResolvedService &service : pending_) {
        if (!hostName || service.addressQuery != query.ref || service.hostTarget != hostName) {
            continue;
        }
        auto &current = askedAgain_[service.instance];
        const BrowsedInstances::Device device(address, service.port);
        const auto known = std::find(current.begin(), current.end(), device);
        if (!added) {
            if (known != current.end()) {
                current.erase(known);
            }
            continue;
        }
        if (known == current.end()) {
            // Noted even when the device was reported long ago: an address missing from this list
            // is withdrawn at the end, so a scanner that has not moved must appear in it.
            current.push_back(device);
        }
        if (instances_.markReported(service.instance, address, service.port)) {
            reportFound(service, address);
        }
    }
}

void DnsSdDeviceNotifier::fillProperties(const std::string &txt, DeviceInfo &info) {
    // The library takes a 16-bit length, so a longer text is cut instead of wrapping round: 70000
    // bytes would count as 65535, not as 4464.
    const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(txt.size(), 0xFFFF));
    const std::uint16_t count = library_.txtRecordGetCount(length, txt.data());
    for (std::uint16_t index = 0; index < count; ++index) {
        // A TXT item is at most 255 bytes long, so its key and the closing zero fit.
        char key[256] = {};
        std::uint8_t valueLength = 0;
        const void *value = nullptr;
        // Items without a value are left out, so a key found in the properties has a non-empty
        // value.
        if (library_.txtRecordGetItemAtIndex(length, txt.data(), index, sizeof key, key,
                                             &valueLength, &value) != kErrNoError ||
            valueLength == 0 || !value) {
            continue;
        }
        key[sizeof key - 1] = '\0';
        // The value is not zero-terminated, so its length is passed along. If a key occurs twice,
        // the later item replaces the earlier one.
        info.properties()[key] = std::string(static_cast<const char *>(value), valueLength);
    }
}

// The replies run inside processResult on the discovery thread. Nothing may unwind through the
// C library, so an exception from a callback ends that reply only.

void QUILLON_DNSSD_API DnsSdDeviceNotifier::onBrowseReply(Ref ref, Flags flags,
                                                          std::uint32_t interfaceIndex,
                                                          ErrorType error, const char *serviceName,
                                                          const char *regtype,
                                                          const char *replyDomain, void *context) {
    // The context is the notifier that passed itself when it opened the query.
    auto *self = static_cast<DnsSdDeviceNotifier *>(context);
    try {
        // Avahi reports the loss of its daemon as an error reply on the browse.
        if (error != kErrNoError) {
            self->browseFailed(ref);
            return;
        }
        if (serviceName && regtype && replyDomain) {
            self->handleBrowse(flags, interfaceIndex, serviceName, regtype, replyDomain);
        }
    } catch (...) {
    }
}

void QUILLON_DNSSD_API DnsSdDeviceNotifier::onResolveReply(
    Ref ref, Flags flags, std::uint32_t interfaceIndex, ErrorType error, const char *fullName,
    const char *hostTarget, std::uint16_t port, std::uint16_t txtLen,
    const unsigned char *txtRecord, void *context) {
    auto *self = static_cast<DnsSdDeviceNotifier *>(context);
    try {
        if (error != kErrNoError) {
            // A failed resolve is not retried here; ending it frees its slot for the next waiting
            // lookup.
            self->finish(ref);
            return;
        }
        self->handleResolve(ref, flags, interfaceIndex, fullName, hostTarget, port, txtLen,
                            txtRecord);
    } catch (...) {
        // Without this, a resolve whose reply threw could stay open and keep its slot.
        self->finish(ref);
    }
}

void QUILLON_DNSSD_API DnsSdDeviceNotifier::onAddressReply(Ref ref, Flags flags, std::uint32_t,
                                                           ErrorType error, const char *hostName,
                                                           const sockaddr *address, std::uint32_t,
                                                           void *context) {
    auto *self = static_cast<DnsSdDeviceNotifier *>(context);
    try {
        // An error (the time-out among them) or an address that is not IPv4 reports nothing; a
        // removed one counts only for a look-up asked again.
        if (error != kErrNoError) {
            self->finish(ref);
            return;
        }
        if (!address || address->sa_family != AF_INET) {
            // The call below is still made without a host name, so that a last reply ends the
            // query even when its address is of no use.
            hostName = nullptr;
        }
        std::uint32_t ipv4 = 0;
        if (hostName) {
            // Read only after the family test above, as the cast holds for IPv4 addresses alone.
            // s_addr is in network byte order and is passed on that way.
            ipv4 = reinterpret_cast<const sockaddr_in *>(address)->sin_addr.s_addr;
        }
        self->handleAddress(ref, flags, hostName, (flags & kFlagsAdd) != 0, ipv4);
    } catch (...) {
        self->finish(ref);
    }
}

}  // namespace tavi_sdk
