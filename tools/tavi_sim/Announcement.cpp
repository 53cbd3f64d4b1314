/*
 * Registers the scanner with the DNS-SD daemon and keeps the registration alive on a background
 * thread. start() registers and launches the thread, which passes the daemon's replies to the
 * library; errors from there come back through the atomic `failed` flag, which active() reads.
 * stop() ends the thread before it releases the registration. The registration handle itself is
 * not atomic, so start, stop and active need one calling thread or outside locking.
 */
#include "tools/tavi_sim/Announcement.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "sdk/tavi/discovery/DnsSdLibrary.h"
#include "sdk/tavi/discovery/SocketWatch.h"
#include "sdk/tavi/transport/NetworkLocation.h"

namespace tavi_sim {

namespace {

constexpr const char *kServiceType = "_tavi._tcp";
constexpr std::chrono::milliseconds kServiceWait(50);

// DNS-SD TXT record: each "key=value" item behind its length byte; items over 255 bytes are
// left out.
std::string txtRecord(const Announcement::TxtItems &items) {
    std::string record;
    for (const auto &item : items) {
        const std::string text = item.first + "=" + item.second;
        // The length has to fit in one byte, hence 255. The pair ("a", "b") becomes the byte 3
        // followed by "a=b"; an item with an empty key is left out as well.
        if (item.first.empty() || text.size() > 255) {
            continue;
        }
        record += static_cast<char>(text.size());
        record += text;
    }
    return record;
}

}  // namespace

// One registration through the DNS-SD client library. The daemon talks to the registration's
// socket, so a small thread runs its replies while it is active; stop joins it and releases
// the registration, which withdraws the service.
struct Announcement::Impl {
    tavi_sdk::DnsSdLibrary library;
    tavi_sdk::dnssd::Ref registration = nullptr;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> failed{false};

    // Called from within processResult, so on the serving thread. It only records a failure, and
    // serve() then leaves its loop.
    static void QUILLON_DNSSD_API onRegistered(tavi_sdk::dnssd::Ref, tavi_sdk::dnssd::Flags,
                                               tavi_sdk::dnssd::ErrorType error, const char *,
                                               const char *, const char *, void *context) {
        if (error != tavi_sdk::dnssd::kErrNoError) {
            static_cast<Impl *>(context)->failed = true;
        }
    }

    void serve() {
        tavi_sdk::SocketWatch watch;
        if (!watch.add(library.refSockFD(registration))) {
            failed = true;
            return;
        }
        // The wait ends after kServiceWait even without traffic, so a cleared `running` is seen
        // within about 50 ms and stop() does not hang in join.
        while (running && !failed) {
            if (!watch.waitReadable(kServiceWait).empty() &&
                library.processResult(registration) != tavi_sdk::dnssd::kErrNoError) {
                failed = true;
            }
        }
    }
};

Announcement::Announcement() : impl_(std::make_unique<Impl>()) {}

Announcement::~Announcement() {
    stop();
}

bool Announcement::start(const std::string &instanceName, uint16_t port, const TxtItems &txt) {
    stop();
    const std::string record = txtRecord(txt);
    // The library expects the port in network byte order.
    const uint16_t networkPort = tavi_sdk::NetworkLocation::fromHostOrder(0, port).port();
    tavi_sdk::dnssd::Ref registration = nullptr;
    // Flags 0: the compatibility library of Avahi refuses any other.
    if (impl_->library.registerService(
            &registration, 0, 0, instanceName.c_str(), kServiceType, nullptr, nullptr, networkPort,
            static_cast<uint16_t>(record.size()), record.data(), &Impl::onRegistered,
            impl_.get()) != tavi_sdk::dnssd::kErrNoError) {
        return false;
    }
    // Set before the thread starts, because serve() reads it.
    impl_->registration = registration;
    impl_->failed = false;
    impl_->running = true;
    try {
        impl_->thread = std::thread([this] { impl_->serve(); });
    } catch (...) {
        // Without a thread nobody would handle replies, so the registration is undone and stop()
        // finds nothing to release.
        impl_->running = false;
        impl_->library.refDeallocate(registration);
        impl_->registration = nullptr;
        return false;
    }
    return true;
}

void Announcement::stop() {
    if (!impl_->registration) {
        return;
    }
    // The order matters: the thread uses the registration until it is joined, so releasing comes
    // last.
    impl_->running = false;
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
    impl_->library.refDeallocate(impl_->registration);
    impl_->registration = nullptr;
}

bool Announcement::active() const {
    // True from registration on, before the daemon has confirmed it, and false once an error is
    // reported.
    return impl_->registration && !impl_->failed;
}

}  // namespace tavi_sim
