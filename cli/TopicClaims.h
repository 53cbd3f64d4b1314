#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cli/ScannerPublication.h"

// Which scanner publishes on each topic of `publish`. The first keeps its topic. Another on the
// same topic (a second device reporting the same serial number, which makes the same topic, a
// spoofed one among them) is refused while the first streams, so that their scans are never
// interleaved. Once the first has not delivered a scan for a second, the newcomer takes the
// topic over: the scanner moved to a new address (a DHCP renewal), and the publication at the
// old one is to be retired. Called from every stream's thread.
class TopicClaims {
public:
    using Moved = std::pair<const ScannerPublication *, const ScannerPublication *>;  // from, to

    ScannerPublication::Admission claim(const ScannerPublication &self, const std::string &serial,
                                        const std::string &topic, std::string &why);
    // The topics taken over since the last call: the publication that held each, and the one
    // that holds it now.
    std::vector<Moved> takeMoved();
    // Before a publication is destroyed.
    void forget(const ScannerPublication *publication);

private:
    std::mutex mutex_;
    std::map<std::string, const ScannerPublication *> holders_;  // by topic
    std::vector<Moved> moved_;
};
