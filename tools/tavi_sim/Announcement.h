#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavi_sim {

// Announces the simulated scanner as a "_tavi._tcp" DNS-SD service. Only meant to run inside
// an isolated network namespace. The implementation lives in Announcement.cpp alone so that
// it can be swapped without touching the simulator.
class Announcement {
public:
    using TxtItems = std::vector<std::pair<std::string, std::string>>;

    Announcement();
    ~Announcement();
    Announcement(const Announcement &) = delete;
    Announcement &operator=(const Announcement &) = delete;

    // Starts announcing `instanceName` on TCP `port` (host order) with the TXT items; false
    // when announcing is not available. Replaces an earlier announcement.
    bool start(const std::string &instanceName, uint16_t port, const TxtItems &txt);
    // Withdraws the announcement; nothing when none is active.
    void stop();
    bool active() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavi_sim
