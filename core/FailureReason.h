#pragma once

#include <string>

// Short texts that say why talking to a scanner failed, for the operator ("connection
// refused", "stream stalled: no scan for 3 s"). One place for both families, so that the
// window and a command-line program word the same failure the same way.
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
// The scanner closed or reset an open connection (power cycle, cable pulled).
constexpr const char *kConnectionClosed = "connection closed by the scanner";

// "3 s" for whole seconds, else "2500 ms".
std::string duration(int ms);

}  // namespace failure_reason
