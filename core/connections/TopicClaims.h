#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/connections/ScannerStream.h"

// A scanner's stream that may claim a topic (or a serial number): its status says whether it
// still holds what it claimed.
class TopicClaimant {
public:
    virtual ~TopicClaimant() = default;
    virtual ScannerStream::Status streamStatus() const = 0;
};

// Which stream holds each topic of `publish` (or each serial number of the window's robot
// view). The first keeps it. Another on the same topic (a second device reporting the same
// serial number, which makes the same topic, a spoofed one among them) is refused while the
// first holds it, so that their scans are never interleaved. Once the first no longer does (see
// holds()), the newcomer takes the topic over: the scanner moved to a new address (a DHCP
// renewal), and the stream at the old one is to be retired. Callable from every stream's
// thread.
class TopicClaims {
public:
    using Moved = std::pair<const TopicClaimant *, const TopicClaimant *>;  // from, to

    // Whether a stream with this status still holds its claim: it streams and delivered a scan
    // within the last second, or its first connection is under way (nothing failed yet). Any
    // other stream was lost or never reached, and another device may now be the scanner.
    static bool holds(const ScannerStream::Status &status);

    // True when `self` holds `topic` now (it was free, already its own, or taken over). False
    // while another holds it: `held` is that one's status, to say why.
    bool claim(const TopicClaimant &self, const std::string &topic, ScannerStream::Status &held);
    // The topics taken over since the last call: the stream that held each, and the one that
    // holds it now.
    std::vector<Moved> takeMoved();
    // Before a claimant is destroyed.
    void forget(const TopicClaimant *claimant);

private:
    std::mutex mutex_;
    std::map<std::string, const TopicClaimant *> holders_;  // by topic
    std::vector<Moved> moved_;
};
