#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/LaserScan.h"
#include "core/robot/MergedScan.h"
#include "core/robot/RayDirections.h"
#include "core/robot/Transform.h"

namespace robot {

struct MergeSettings {
    double angleMin = -3.14159265358979323846;  // radians, the merged scan's first bin
    double angleMax = 3.14159265358979323846;   // radians, its last bin
    double angleIncrement = 3.14159265358979323846 / 720.0;
    double period = 0.1;   // seconds between merges
    double maxLate = 0.1;  // seconds a scan may come later than one period and still count
};

// Merges the newest scans of several scanners into one scan and one point cloud in their
// common parent frame. add() keeps each scanner's newest scan; merge() places the scans of
// those present with their own mounting poses and combines them (a scanner faster than the
// merge costs no work for the scans that a newer one replaced). A scanner takes part while its
// newest scan arrived at most one period (plus the lateness allowed) ago, so one that stalls
// leaves the merge by itself. In the scan, every point lands in the bin its direction falls
// into and the bin keeps the nearest, so a coarse bin never hides a nearer obstacle; the cloud
// keeps every point. Thread-safe.
class ScanMerger {
public:
    using Clock = std::chrono::steady_clock;

    struct InputStatus {
        std::string name;
        bool present = false;
        double sinceLastScan = -1;  // seconds, -1 before the first
        size_t points = 0;          // valid rays of its newest scan
        uint64_t scans = 0;
    };

    explicit ScanMerger(const MergeSettings &settings);

    // A scanner with its pose in the merge frame; its index for add().
    int addInput(const std::string &name, const Transform &mount);
    // The newest (filtered) scan of `input`: first ray at `firstRayNs` (wall clock), a full
    // turn every `periodSeconds`.
    void add(int input, const LaserScan &scan, int64_t firstRayNs, double periodSeconds,
             Clock::time_point receipt);
    // False when no scanner is present (nothing to publish).
    bool merge(Clock::time_point now, MergedScan &out);

    std::vector<InputStatus> status(Clock::time_point now) const;
    const MergeSettings &settings() const { return settings_; }
    size_t bins() const;

private:
    struct Input {
        std::string name;
        Transform mount;
        RayDirections directions;
        LaserScan scan;     // the newest
        size_t points = 0;  // its valid rays
        double rayNs = 0;   // time between two rays
        int64_t firstRayNs = 0;
        Clock::time_point receipt;
        uint64_t scans = 0;
    };

    bool present(const Input &input, Clock::time_point now) const;
    // Appends the points of the input's newest scan, placed with its pose.
    static void place(Input &input, std::vector<MergedPoint> &out);

    const MergeSettings settings_;
    mutable std::mutex mutex_;
    std::vector<Input> inputs_;
};

}  // namespace robot
