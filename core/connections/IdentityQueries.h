#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/connections/Discovery.h"

// The questions a program asks to follow discovered scanners by identity, on a thread of its
// own so that its caller (a window's thread) never waits on a scanner: each listed scanner's
// serial number (one at a time, each within a second), and DNS-SD again where a newer-family
// scanner now is when it stops answering (a DHCP renewal it did not announce; the new address
// comes as a discovery event of whoever listens to the process's DNS-SD watch).
class IdentityQueries {
public:
    // Called on the queries' thread with the scanner asked and its serial number filled in
    // (empty when it could not be asked).
    using Answer = std::function<void(const FoundScanner &scanner)>;

    explicit IdentityQueries(Answer answer);
    // Waits for the question being asked (within a second); those queued are dropped.
    ~IdentityQueries();
    IdentityQueries(const IdentityQueries &) = delete;
    IdentityQueries &operator=(const IdentityQueries &) = delete;

    void askSerial(const FoundScanner &scanner);
    void lookUpAgain(const std::string &dnsSdName);

private:
    struct Question {
        FoundScanner scanner;   // serial number of this one
        std::string dnsSdName;  // or, when not empty, where this one is
    };
    void run();

    const Answer answer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Question> questions_;
    bool stopping_ = false;
    std::thread thread_;  // last: started once the rest is made
};
