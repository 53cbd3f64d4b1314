#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/tavi/discovery/DnsSdApi.h"

namespace tavi_sdk {

class AddrInfoFallback;

// The DNS-SD client library, loaded at run time so that the program runs without it. Every
// call returns at once when the library or the export is missing: kErrServiceNotRunning where
// the API returns an error code, kInvalidSocket from refSockFD, 0 from txtRecordGetCount.
// The file is never unloaded. Where the library has no DNSServiceGetAddrInfo (Avahi's compatibility
// library), getAddrInfo is made from DNSServiceQueryRecord for the host's A record. Calls on one
// reference come from one thread; different references may be used from different threads.
class DnsSdLibrary {
public:
    // How long an emulated address query with kFlagsTimeout waits for an answer.
    static constexpr int kAddressQueryTimeoutMs = 5000;

    // "libdns_sd.so.1" (Avahi's compatibility library) on Linux, "dnssd.dll" on Windows.
    static std::string defaultFileName();

    explicit DnsSdLibrary(const std::string &fileName = defaultFileName(),
                          int addressQueryTimeoutMs = kAddressQueryTimeoutMs);
    ~DnsSdLibrary();
    DnsSdLibrary(const DnsSdLibrary &) = delete;
    DnsSdLibrary &operator=(const DnsSdLibrary &) = delete;

    // True when the file was loaded.
    bool isLoaded() const { return handle_ != nullptr; }
    // True when getAddrInfo is emulated on DNSServiceQueryRecord.
    bool emulatesGetAddrInfo() const { return fallback_ != nullptr; }

    dnssd::ErrorType browse(dnssd::Ref *ref, dnssd::Flags flags, std::uint32_t interfaceIndex,
                            const char *regtype, const char *domain, dnssd::BrowseReply callback,
                            void *context);
    dnssd::ErrorType resolve(dnssd::Ref *ref, dnssd::Flags flags, std::uint32_t interfaceIndex,
                             const char *name, const char *regtype, const char *domain,
                             dnssd::ResolveReply callback, void *context);
    dnssd::ErrorType getAddrInfo(dnssd::Ref *ref, dnssd::Flags flags, std::uint32_t interfaceIndex,
                                 dnssd::Protocol protocol, const char *hostName,
                                 dnssd::AddrInfoReply callback, void *context);
    dnssd::ErrorType queryRecord(dnssd::Ref *ref, dnssd::Flags flags, std::uint32_t interfaceIndex,
                                 const char *fullName, std::uint16_t rrtype, std::uint16_t rrclass,
                                 dnssd::QueryRecordReply callback, void *context);
    dnssd::ErrorType registerService(dnssd::Ref *ref, dnssd::Flags flags,
                                     std::uint32_t interfaceIndex, const char *name,
                                     const char *regtype, const char *domain, const char *host,
                                     std::uint16_t port, std::uint16_t txtLen,
                                     const void *txtRecord, dnssd::RegisterReply callback,
                                     void *context);
    dnssd::Socket refSockFD(dnssd::Ref ref);
    // Runs the waiting replies of `ref` on the calling thread. Blocks when none waits.
    dnssd::ErrorType processResult(dnssd::Ref ref);
    // Releases `ref` (its socket and, with Avahi, its thread). Allowed inside its own reply.
    void refDeallocate(dnssd::Ref ref);
    std::uint16_t txtRecordGetCount(std::uint16_t txtLen, const void *txtRecord);
    dnssd::ErrorType txtRecordGetItemAtIndex(std::uint16_t txtLen, const void *txtRecord,
                                             std::uint16_t itemIndex, std::uint16_t keyBufLen,
                                             char *key, std::uint8_t *valueLen, const void **value);

private:
    void *symbol(const char *name) const;

    void *handle_ = nullptr;
    dnssd::BrowseFn browse_ = nullptr;
    dnssd::ResolveFn resolve_ = nullptr;
    dnssd::GetAddrInfoFn getAddrInfo_ = nullptr;
    dnssd::QueryRecordFn queryRecord_ = nullptr;
    dnssd::RegisterFn register_ = nullptr;
    dnssd::RefSockFDFn refSockFD_ = nullptr;
    dnssd::ProcessResultFn processResult_ = nullptr;
    dnssd::RefDeallocateFn refDeallocate_ = nullptr;
    dnssd::TxtGetCountFn txtGetCount_ = nullptr;
    dnssd::TxtGetItemAtIndexFn txtGetItemAtIndex_ = nullptr;
    std::unique_ptr<AddrInfoFallback> fallback_;
};

}  // namespace tavi_sdk
