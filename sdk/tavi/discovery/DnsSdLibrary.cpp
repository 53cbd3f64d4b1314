/*
 * Loads the DNS-SD client library at run time and forwards each call to the matching export. The
 * constructor looks the exports up once and keeps their addresses, so a wrapper only has to test
 * its own pointer before it calls through. Callers cannot tell a reference made by the address
 * fallback from one made by the library. The three calls that take an existing reference therefore
 * ask the fallback first and go to the library only when the fallback does not claim it.
 */
#include "sdk/tavi/discovery/DnsSdLibrary.h"

#include "sdk/tavi/discovery/AddrInfoFallback.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <cstdlib>
#endif

namespace tavi_sdk {

using namespace dnssd;

std::string DnsSdLibrary::defaultFileName() {
#if defined(_WIN32)
    return "dnssd.dll";
#else
    return "libdns_sd.so.1";
#endif
}

DnsSdLibrary::DnsSdLibrary(const std::string &fileName, int addressQueryTimeoutMs) {
#if defined(_WIN32)
    // The module handle is kept as a plain pointer so that the header needs no Windows types;
    // symbol() casts it back.
    handle_ = reinterpret_cast<void *>(LoadLibraryA(fileName.c_str()));
#else
    // Avahi's compatibility library prints a warning to the terminal on first use unless
    // this is set; a value the user set is kept.
    setenv("AVAHI_COMPAT_NOWARN", "1", 0);
    // RTLD_NOW makes a file with unresolved symbols fail here and not in the middle of a later
    // call. RTLD_LOCAL keeps its symbols from being used to resolve those of libraries loaded
    // afterwards.
    handle_ = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    // The function pointers are still null from their initializers, so the object stays usable
    // after a failed load: each wrapper takes its error path.
    if (!handle_) {
        return;
    }
    // A missing export does not make the load fail. Its pointer stays null, which disables that
    // one wrapper and, for the functions the fallback is built on, the fallback too.
    browse_ = reinterpret_cast<BrowseFn>(symbol("DNSServiceBrowse"));
    resolve_ = reinterpret_cast<ResolveFn>(symbol("DNSServiceResolve"));
    getAddrInfo_ = reinterpret_cast<GetAddrInfoFn>(symbol("DNSServiceGetAddrInfo"));
    queryRecord_ = reinterpret_cast<QueryRecordFn>(symbol("DNSServiceQueryRecord"));
    register_ = reinterpret_cast<RegisterFn>(symbol("DNSServiceRegister"));
    refSockFD_ = reinterpret_cast<RefSockFDFn>(symbol("DNSServiceRefSockFD"));
    processResult_ = reinterpret_cast<ProcessResultFn>(symbol("DNSServiceProcessResult"));
    refDeallocate_ = reinterpret_cast<RefDeallocateFn>(symbol("DNSServiceRefDeallocate"));
    txtGetCount_ = reinterpret_cast<TxtGetCountFn>(symbol("TXTRecordGetCount"));
    txtGetItemAtIndex_ = reinterpret_cast<TxtGetItemAtIndexFn>(symbol("TXTRecordGetItemAtIndex"));
    // The fallback needs all four functions: one to start a query, and three to wait on, process
    // and release its reference. It gets the library's own addresses, so its calls do not come
    // back through this class. When the library has the real export, fallback_ stays null and
    // references go straight to the library.
    if (!getAddrInfo_ && AddrInfoFallback::isAvailable() && queryRecord_ && refSockFD_ &&
        processResult_ && refDeallocate_) {
        fallback_ = std::make_unique<AddrInfoFallback>(queryRecord_, refSockFD_, processResult_,
                                                       refDeallocate_, addressQueryTimeoutMs);
    }
}

// The file stays loaded until the process ends: the client library's own dependencies (D-Bus
// with Avahi) keep process-wide state that unloading would orphan, and the system unmaps it at
// exit anyway.
DnsSdLibrary::~DnsSdLibrary() {
    // The destructor has to be defined in this file, where AddrInfoFallback is a complete type;
    // the header only declares the class, and unique_ptr cannot delete an incomplete type.
    fallback_.reset();
}

// Needs a loaded file, which the constructor ensures by returning early. With glibc a null handle
// equals RTLD_DEFAULT, so the lookup would search the whole process and could find a function of
// some other library.
void *DnsSdLibrary::symbol(const char *name) const {
#if defined(_WIN32)
    return reinterpret_cast<void *>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

ErrorType DnsSdLibrary::browse(Ref *ref, Flags flags, std::uint32_t interfaceIndex,
                               const char *regtype, const char *domain, BrowseReply callback,
                               void *context) {
    // `ref` is not written on this path, so the caller must look at the return value before it
    // uses the reference.
    if (!browse_) {
        return kErrServiceNotRunning;
    }
    return browse_(ref, flags, interfaceIndex, regtype, domain, callback, context);
}

ErrorType DnsSdLibrary::resolve(Ref *ref, Flags flags, std::uint32_t interfaceIndex,
                                const char *name, const char *regtype, const char *domain,
                                ResolveReply callback, void *context) {
    if (!resolve_) {
        return kErrServiceNotRunning;
    }
    return resolve_(ref, flags, interfaceIndex, name, regtype, domain, callback, context);
}

ErrorType DnsSdLibrary::getAddrInfo(Ref *ref, Flags flags, std::uint32_t interfaceIndex,
                                    Protocol protocol, const char *hostName, AddrInfoReply callback,
                                    void *context) {
    // At most one of the two branches can apply, since the fallback is made only when this pointer
    // is null.
    if (getAddrInfo_) {
        return getAddrInfo_(ref, flags, interfaceIndex, protocol, hostName, callback, context);
    }
    if (fallback_) {
        return fallback_->getAddrInfo(ref, flags, interfaceIndex, protocol, hostName, callback,
                                      context);
    }
    return kErrServiceNotRunning;
}

ErrorType DnsSdLibrary::queryRecord(Ref *ref, Flags flags, std::uint32_t interfaceIndex,
                                    const char *fullName, std::uint16_t rrtype,
                                    std::uint16_t rrclass, QueryRecordReply callback,
                                    void *context) {
    if (!queryRecord_) {
        return kErrServiceNotRunning;
    }
    return queryRecord_(ref, flags, interfaceIndex, fullName, rrtype, rrclass, callback, context);
}

ErrorType DnsSdLibrary::registerService(Ref *ref, Flags flags, std::uint32_t interfaceIndex,
                                        const char *name, const char *regtype, const char *domain,
                                        const char *host, std::uint16_t port, std::uint16_t txtLen,
                                        const void *txtRecord, RegisterReply callback,
                                        void *context) {
    // The port is passed on unconverted, and DNSServiceRegister takes it in network byte order: on
    // a little-endian machine port 80 (0x0050) has to arrive here as 0x5000.
    if (!register_) {
        return kErrServiceNotRunning;
    }
    return register_(ref, flags, interfaceIndex, name, regtype, domain, host, port, txtLen,
                     txtRecord, callback, context);
}

Socket DnsSdLibrary::refSockFD(Ref ref) {
    Socket socket = kInvalidSocket;
    // The return value says whether the fallback owns the reference; the socket comes back through
    // the second argument.
    if (fallback_ && fallback_->sockFD(ref, socket)) {
        return socket;
    }
    if (!refSockFD_) {
        return kInvalidSocket;
    }
    return refSockFD_(ref);
}

ErrorType DnsSdLibrary::processResult(Ref ref) {
    ErrorType result = kErrNoError;
    // Ownership and outcome are separate: the return value says that the fallback handled the
    // reference, `result` how it went. An error from the fallback is thus returned and not tried
    // again on the library.
    if (fallback_ && fallback_->processResult(ref, result)) {
        return result;
    }
    if (!processResult_) {
        return kErrServiceNotRunning;
    }
    return processResult_(ref);
}

void DnsSdLibrary::refDeallocate(Ref ref) {
    // A reference that the fallback has released must not reach the library as well, or it would
    // be released twice.
    if (fallback_ && fallback_->deallocate(ref)) {
        return;
    }
    if (refDeallocate_) {
        refDeallocate_(ref);
    }
}

std::uint16_t DnsSdLibrary::txtRecordGetCount(std::uint16_t txtLen, const void *txtRecord) {
    // With a count of 0 a caller's loop over the items ends before it asks for the first one.
    if (!txtGetCount_) {
        return 0;
    }
    return txtGetCount_(txtLen, txtRecord);
}

ErrorType DnsSdLibrary::txtRecordGetItemAtIndex(std::uint16_t txtLen, const void *txtRecord,
                                                std::uint16_t itemIndex, std::uint16_t keyBufLen,
                                                char *key, std::uint8_t *valueLen,
                                                const void **value) {
    // `key`, `valueLen` and `value` are left untouched here, so they may be read only after a call
    // that returned kErrNoError.
    if (!txtGetItemAtIndex_) {
        return kErrServiceNotRunning;
    }
    return txtGetItemAtIndex_(txtLen, txtRecord, itemIndex, keyBufLen, key, valueLen, value);
}

}  // namespace tavi_sdk
