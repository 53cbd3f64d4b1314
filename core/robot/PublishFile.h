#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/robot/RobotConfig.h"

// The config file of `quillon-cli publish`, in YAML, for fleets; the window opens a robot from
// the same file (`quillon --robot FILE`):
//
//   frame_id: laser          # default for every scanner
//   best_effort: false       # default for every scanner
//   domain: 0                # instead of ROS_DOMAIN_ID (--domain wins)
//   foxglove: 8765           # live view: [ADDRESS:]PORT (--foxglove wins)
//   only_configured: true    # discovery publishes only the scanners below (--only-configured)
//   scanners:
//     - match: SIM-000001    # serial number, name or address (tavi://..., orva20://..., usb://...)
//       topic: /front/scan
//       frame_id: front_laser
//       best_effort: true
//
// A scanner given by address in `match` is published even when discovery does not find it.
// The keys and what each takes are one table in PublishFile.cpp; a key not in it, a key given
// twice, a value of the wrong type, two scanners with one match or one topic are refused with
// the file and line. Mounting poses, filters and the merge: see RobotConfig.h.
struct PublishFile {
    struct Entry {
        std::string match;
        std::string topic;    // empty: the default topic
        std::string frameId;  // empty: the file's or the command line's
        int bestEffort = -1;  // -1: the default, else 0 or 1
        int line = 0;         // where the entry starts in the file
        bool hasPose = false;
        robot::Pose pose;
        int poseLine = 0;
        robot_config::Filters filters;
    };

    // What is wrong with the file: "FILE:LINE: what", or "FILE: what".
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    // What is wrong with the live view's listen address, or empty when it is good.
    using ListenCheck = std::function<std::string(const std::string &)>;

    std::string frameId;
    int bestEffort = -1;
    int domain = -1;
    int onlyConfigured = -1;  // 1: discovery publishes only the scanners named here
    std::string foxglove;     // empty: no live view
    int foxgloveLine = 0;     // where the file gives it
    std::vector<Entry> scanners;
    robot_config::Merge merge;

    // Throws Error with the file, line and what is wrong. `checkListen` (when given) judges the
    // `foxglove` value.
    static PublishFile load(const std::string &path, const ListenCheck &checkListen = {});

    // The entry for a scanner (the first in the file of those matching its serial number, name
    // or address), or null. Looked up, not searched: fleets of thousands stay fast.
    const Entry *find(const std::string &serial, const std::string &name,
                      const std::string &address) const;
    // The frame a scanner's scans carry: its own, the file's, or "laser".
    std::string frameOf(const Entry &entry) const;

private:
    std::unordered_map<std::string, size_t> byMatch_;  // match -> index in scanners
};
