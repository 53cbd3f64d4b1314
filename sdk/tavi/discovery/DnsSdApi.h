/*
 * Declares the handles, flags, error codes and function pointer types through which a DNS-SD
 * library is called. The start functions (the Fn types taking a callback) fill in a Ref and
 * remember a reply and its context. The caller waits on the socket RefSockFDFn gives for that Ref,
 * then calls ProcessResultFn, which runs the reply. RefDeallocateFn ends the operation and
 * invalidates the Ref.
 */
#pragma once

// The few types and constants of the DNS-SD C API that discovery needs. The client library is
// loaded at run time, so nothing here comes from a platform header: these are the published
// values and calling conventions of the API.

#include <cstdint>

// Declared outside the namespace so that AddrInfoReply refers to the platform's own sockaddr;
// inside it, this would be a different type.
struct sockaddr;

namespace tavi_sdk {
namespace dnssd {

#if defined(_WIN32)
// Has to be on each callback as well as each function pointer. On 32-bit Windows a __stdcall
// callee removes its own arguments, so a mismatch would corrupt the stack.
#define QUILLON_DNSSD_API __stdcall
using Socket = std::uintptr_t;  // the platform's SOCKET
// All bits set, equal to INVALID_SOCKET. Socket is unsigned here, so test for equality with this
// constant; a check for a negative value would never be true.
constexpr Socket kInvalidSocket = ~Socket(0);
#else
#define QUILLON_DNSSD_API
using Socket = int;
// Descriptors are signed here, so a failed one can also be recognised by being negative.
constexpr Socket kInvalidSocket = -1;
#endif

// Left incomplete on purpose of the interface: a Ref can be stored, compared or used as a map key,
// but its contents belong to the library.
struct OpaqueRef;
using Ref = OpaqueRef *;  // DNSServiceRef
using Flags = std::uint32_t;
using Protocol = std::uint32_t;
using ErrorType = std::int32_t;

// Flags are single bits and may be combined: 0x3 in a reply means an added result with more to
// follow at once. Test them with a mask, not by equality.
constexpr Flags kFlagsMoreComing = 0x1;
// Set when a result appears; a successful browse or address reply without it reports a withdrawal.
constexpr Flags kFlagsAdd = 0x2;
// Passed when starting a query, to have it end with kErrTimeout if no answer comes in time.
constexpr Flags kFlagsTimeout = 0x10000;

// Protocol values are bits too. A protocol of 0 names no preference, which AddrInfoFallback treats
// as IPv4.
constexpr Protocol kProtocolIPv4 = 1;

// Type and class numbers as DNS itself defines them: an IPv4 host address in the Internet class.
// Its record data is four bytes in network byte order.
constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kClassIN = 1;

// Success is zero and the errors below are negative, so compare with this constant instead of
// testing for a positive value.
constexpr ErrorType kErrNoError = 0;
// AddrInfoFallback returns this when the record query started but its descriptors could not be set
// up.
constexpr ErrorType kErrUnknown = -65537;
constexpr ErrorType kErrNoMemory = -65539;
constexpr ErrorType kErrBadParam = -65540;
// Also the fallback's result for a protocol other than 0 or IPv4, such as a request for IPv6
// addresses.
constexpr ErrorType kErrUnsupported = -65544;
constexpr ErrorType kErrServiceNotRunning = -65563;
// Arrives as the error of a reply, not as the result of the call that started the query.
constexpr ErrorType kErrTimeout = -65568;

using BrowseReply = void(QUILLON_DNSSD_API *)(Ref ref, Flags flags, std::uint32_t interfaceIndex,
                                              ErrorType error, const char *serviceName,
                                              const char *regtype, const char *replyDomain,
                                              void *context);
// `port` is in network byte order.
using ResolveReply = void(QUILLON_DNSSD_API *)(Ref ref, Flags flags, std::uint32_t interfaceIndex,
                                               ErrorType error, const char *fullName,
                                               const char *hostTarget, std::uint16_t port,
                                               std::uint16_t txtLen, const unsigned char *txtRecord,
                                               void *context);
using AddrInfoReply = void(QUILLON_DNSSD_API *)(Ref ref, Flags flags, std::uint32_t interfaceIndex,
                                                ErrorType error, const char *hostName,
                                                const sockaddr *address, std::uint32_t ttl,
                                                void *context);
using QueryRecordReply = void(QUILLON_DNSSD_API *)(Ref ref, Flags flags,
                                                   std::uint32_t interfaceIndex, ErrorType error,
                                                   const char *fullName, std::uint16_t rrtype,
                                                   std::uint16_t rrclass, std::uint16_t rdlen,
                                                   const void *rdata, std::uint32_t ttl,
                                                   void *context);
using RegisterReply = void(QUILLON_DNSSD_API *)(Ref ref, Flags flags, ErrorType error,
                                                const char *name, const char *regtype,
                                                const char *domain, void *context);

// Signatures of the exported functions, by their exported names.
using BrowseFn = ErrorType(QUILLON_DNSSD_API *)(Ref *ref, Flags flags, std::uint32_t interfaceIndex,
                                                const char *regtype, const char *domain,
                                                BrowseReply callback, void *context);
using ResolveFn = ErrorType(QUILLON_DNSSD_API *)(Ref *ref, Flags flags,
                                                 std::uint32_t interfaceIndex, const char *name,
                                                 const char *regtype, const char *domain,
                                                 ResolveReply callback, void *context);
using GetAddrInfoFn = ErrorType(QUILLON_DNSSD_API *)(Ref *ref, Flags flags,
                                                     std::uint32_t interfaceIndex,
                                                     Protocol protocol, const char *hostName,
                                                     AddrInfoReply callback, void *context);
using QueryRecordFn = ErrorType(QUILLON_DNSSD_API *)(Ref *ref, Flags flags,
                                                     std::uint32_t interfaceIndex,
                                                     const char *fullName, std::uint16_t rrtype,
                                                     std::uint16_t rrclass,
                                                     QueryRecordReply callback, void *context);
using RegisterFn = ErrorType(QUILLON_DNSSD_API *)(Ref *ref, Flags flags,
                                                  std::uint32_t interfaceIndex, const char *name,
                                                  const char *regtype, const char *domain,
                                                  const char *host, std::uint16_t port,
                                                  std::uint16_t txtLen, const void *txtRecord,
                                                  RegisterReply callback, void *context);
using RefSockFDFn = Socket(QUILLON_DNSSD_API *)(Ref ref);
using ProcessResultFn = ErrorType(QUILLON_DNSSD_API *)(Ref ref);
using RefDeallocateFn = void(QUILLON_DNSSD_API *)(Ref ref);
using TxtGetCountFn = std::uint16_t(QUILLON_DNSSD_API *)(std::uint16_t txtLen,
                                                         const void *txtRecord);
using TxtGetItemAtIndexFn = ErrorType(QUILLON_DNSSD_API *)(
    std::uint16_t txtLen, const void *txtRecord, std::uint16_t itemIndex, std::uint16_t keyBufLen,
    char *key, std::uint8_t *valueLen, const void **value);

}  // namespace dnssd
}  // namespace tavi_sdk
