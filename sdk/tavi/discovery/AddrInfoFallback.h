#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "sdk/tavi/discovery/DnsSdApi.h"

namespace tavi_sdk {

// DNSServiceGetAddrInfo for a library that lacks it (Avahi's compatibility library exports none
// and refuses non-zero flags on the calls it has). Each address query is a DNSServiceQueryRecord
// for the host's A record, with flags 0 and class IN; its answers reach the caller's reply as an
// IPv4 socket address with the host name the caller asked for. With kFlagsTimeout the query
// finishes by itself: when no answer came within the time-out, the caller's reply gets
// kErrTimeout with flags 0. The caller watches an epoll descriptor that turns readable when the
// record query's socket does or the time-out passes. Linux only.
class AddrInfoFallback {
public:
    // True where the emulation can be built (Linux).
    static bool isAvailable();

    AddrInfoFallback(dnssd::QueryRecordFn queryRecord, dnssd::RefSockFDFn refSockFD,
                     dnssd::ProcessResultFn processResult, dnssd::RefDeallocateFn refDeallocate,
                     int timeoutMs);
    ~AddrInfoFallback();
    AddrInfoFallback(const AddrInfoFallback &) = delete;
    AddrInfoFallback &operator=(const AddrInfoFallback &) = delete;

    // Starts an address query; protocol 0 or kProtocolIPv4 (A records only).
    dnssd::ErrorType getAddrInfo(dnssd::Ref *ref, dnssd::Flags flags, std::uint32_t interfaceIndex,
                                 dnssd::Protocol protocol, const char *hostName,
                                 dnssd::AddrInfoReply callback, void *context);
    // The three calls below return false for a reference that is not an emulated query, which
    // the library then handles itself.
    bool sockFD(dnssd::Ref ref, dnssd::Socket &socket);
    bool processResult(dnssd::Ref ref, dnssd::ErrorType &result);
    bool deallocate(dnssd::Ref ref);

private:
    struct Query;
    static void QUILLON_DNSSD_API onRecord(dnssd::Ref ref, dnssd::Flags flags,
                                           std::uint32_t interfaceIndex, dnssd::ErrorType error,
                                           const char *fullName, std::uint16_t rrtype,
                                           std::uint16_t rrclass, std::uint16_t rdlen,
                                           const void *rdata, std::uint32_t ttl, void *context);
    std::shared_ptr<Query> find(dnssd::Ref ref);

    dnssd::QueryRecordFn queryRecord_;
    dnssd::RefSockFDFn refSockFD_;
    dnssd::ProcessResultFn processResult_;
    dnssd::RefDeallocateFn refDeallocate_;
    int timeoutMs_;
    std::mutex mutex_;
    std::map<dnssd::Ref, std::shared_ptr<Query>> queries_;
};

}  // namespace tavi_sdk
