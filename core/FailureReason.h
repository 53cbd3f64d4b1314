#pragma once

#include <string>

// Short texts that say why talking to a scanner failed, for the operator ("connection
// refused", "stream stalled: no scan for 3 s"): the one table of both families' result codes,
// so that the window's tool tip and log, standard error and quillon-cli word the same failure
// the same way. Commands may add what to check after it; none words a code of its own.
namespace failure_reason {

// A tavi_sdk result code of a request ("scanner not answering requests" for a time-out).
std::string forTaviResult(int result);
// A tavi_sdk result code of the connection attempt.
std::string forTaviConnect(int result, int timeoutMs);
// An orva20_sdk status of a request or of opening the transport.
std::string forLegacyStatus(int status);
// A scan read that ended with this time-out passing without a block.
std::string stalled(int timeoutMs);

constexpr const char *kInvalidScanData = "invalid scan data";
// An older-family request that got no valid answer or was refused (the family's requests
// carry no result code).
constexpr const char *kLegacyRequestFailed = "no valid answer, or the scanner refused the request";
// The connection went while a scan was being read.
constexpr const char *kConnectionLost = "connection lost";
// A record of neither family's own location.
constexpr const char *kNoDevice = "no device";
// The scanner closed or reset an open connection (power cycle, cable pulled).
constexpr const char *kConnectionClosed = "connection closed by the scanner";

// A device library that could not get a system resource (a thread, a descriptor).
std::string libraryError(const std::string &what);

// "3 s" for whole seconds, else "2500 ms".
std::string duration(int ms);

}  // namespace failure_reason
