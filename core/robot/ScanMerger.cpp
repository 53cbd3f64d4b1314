/*
 * Keeps the newest scan of each scanner and combines those that are recent enough into one point
 * cloud and one binned scan. add() only copies the scan and its timing into the scanner's slot;
 * merge() does the geometry, through place(), and then sorts the points into bins by direction.
 * The slots in inputs_ are shared by the calling threads and guarded by mutex_. Scanners are
 * registered with addInput() first, since add() ignores an index it does not know.
 */
#include "core/robot/ScanMerger.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/robot/ScanFilter.h"

namespace robot {

namespace {
constexpr double kTurn = 2.0 * 3.14159265358979323846;
}

ScanMerger::ScanMerger(const MergeSettings &settings) : settings_(settings) {}

size_t ScanMerger::bins() const {
    const double span = settings_.angleMax - settings_.angleMin;
    // Both end angles get a bin, hence the + 1: -pi to pi in steps of pi/720 gives 1440 + 1 =
    // 1441. Rounding to the nearest keeps a quotient like 1439.9999 from losing a bin. A reversed
    // span or an increment that is not positive gives 0.
    return settings_.angleIncrement > 0 && span >= 0
               ? static_cast<size_t>(std::floor(span / settings_.angleIncrement + 0.5)) + 1
               : 0;
}

int ScanMerger::addInput(const std::string &name, const Transform &mount) {
    std::lock_guard<std::mutex> lock(mutex_);
    Input input;
    input.name = name;
    input.mount = mount;
    inputs_.push_back(std::move(input));
    // The index stays valid because inputs are only ever appended.
    return static_cast<int>(inputs_.size() - 1);
}

void ScanMerger::add(int index, const LaserScan &scan, int64_t firstRayNs, double periodSeconds,
                     Clock::time_point receipt) {
    // Counted before the lock is taken, so that other threads wait only for the copying.
    size_t points = 0;
    for (const float r : scan.ranges) {
        points += isReturn(r) ? 1 : 0;
    }
    // Radians between two rays. With a step of one degree and a period of 0.1 s, rayNs below
    // becomes 1e8 / 360, about 277778 ns.
    const double step = RayDirections::step(scan);
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= inputs_.size()) {
        return;
    }
    Input &in = inputs_[static_cast<size_t>(index)];
    in.scan.angle_min = scan.angle_min;
    in.scan.angle_max = scan.angle_max;
    in.scan.range_min = scan.range_min;
    in.scan.range_max = scan.range_max;
    in.scan.ranges.assign(scan.ranges.begin(), scan.ranges.end());
    in.scan.intensities.assign(scan.intensities.begin(), scan.intensities.end());
    in.points = points;
    // The head turns a full circle per period: ray i is measured i steps of that turn later.
    in.rayNs = periodSeconds * 1e9 * step / kTurn;
    in.firstRayNs = firstRayNs;
    in.receipt = receipt;
    ++in.scans;
}

// Works on the input's stored state, including its direction tables, so merge() calls it with the
// mutex held.
void ScanMerger::place(Input &in, std::vector<MergedPoint> &out) {
    const LaserScan &scan = in.scan;
    const size_t n = scan.ranges.size();
    in.directions.update(scan);
    // Intensities count only when there is one per ray; otherwise the points get 0.
    const bool intensities = scan.intensities.size() == n;
    for (size_t i = 0; i < n; ++i) {
        const float r = scan.ranges[i];
        if (!isReturn(r)) {
            continue;
        }
        const Point3 p = in.mount.applyRay(r, in.directions.cosines()[i], in.directions.sines()[i]);
        // The time uses the ray's index i, not the number of points so far, so skipped rays do not
        // shift the later ones.
        out.push_back({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                       intensities ? static_cast<float>(scan.intensities[i]) : 0.0f,
                       in.firstRayNs + static_cast<int64_t>(std::llround(in.rayNs * double(i)))});
    }
}

bool ScanMerger::present(const Input &input, Clock::time_point now) const {
    // With the default settings the limit is 0.1 + 0.1 = 0.2 s: a scan received 0.15 s ago takes
    // part, one from 0.25 s ago does not. An input without a scan has no receipt time to compare,
    // hence the first test.
    return input.scans > 0 && now - input.receipt <= std::chrono::duration<double>(
                                                         settings_.period + settings_.maxLate);
}

bool ScanMerger::merge(Clock::time_point now, MergedScan &out) {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t nBins = bins();
    out.angleMin = settings_.angleMin;
    out.angleIncrement = settings_.angleIncrement;
    // Infinity marks an empty bin, and any finite range is nearer than that.
    out.ranges.assign(nBins, std::numeric_limits<float>::infinity());
    out.intensities.clear();
    out.points.clear();
    out.inputs = 0;
    out.binsFilled = 0;
    out.stampNs = std::numeric_limits<int64_t>::max();
    out.rangeMin = std::numeric_limits<float>::infinity();
    out.rangeMax = 0;
    bool intensities = false;
    // A pass of its own, because the intensity bins must exist before the first point is placed.
    // One present scanner with intensities is enough.
    for (const Input &in : inputs_) {
        intensities = intensities || (present(in, now) && !in.scan.intensities.empty() &&
                                      in.scan.intensities.size() == in.scan.ranges.size());
    }
    if (intensities) {
        out.intensities.assign(nBins, 0.0f);
    }
    for (Input &in : inputs_) {
        if (!present(in, now)) {
            continue;
        }
        ++out.inputs;
        // The merged stamp is the earliest first ray among the scanners taking part.
        out.stampNs = std::min(out.stampNs, in.firstRayNs);
        // A point's range from the merge frame's origin may exceed its scanner's limit by the
        // scanner's distance from that origin.
        const double offset = std::hypot(in.mount.t[0], in.mount.t[1]);
        out.rangeMin = std::min(out.rangeMin, in.scan.range_min);
        out.rangeMax = std::max(out.rangeMax, static_cast<float>(in.scan.range_max + offset));
        // The cloud is shared by the inputs; starting here puts only this input's points into
        // bins.
        const size_t first = out.points.size();
        place(in, out.points);
        for (size_t k = first; k < out.points.size(); ++k) {
            const MergedPoint &p = out.points[k];
            // The direction's angle, also a turn higher or lower where the bins reach past +-pi.
            const double a = std::atan2(p.y, p.x) - settings_.angleMin;
            // Adding 0.5 centres each bin on its angle: with an increment of 0.1, a = 0.26 gives
            // floor(3.1), bin 3.
            double bin = std::floor(a / settings_.angleIncrement + 0.5);
            if (bin < 0 || bin >= static_cast<double>(nBins)) {
                // For bins from 0 to 1.5 pi, a point at -pi/2 gives a negative bin; a turn higher
                // it is at 1.5 pi, the last bin. A point that fits neither way stays in the cloud
                // but gets no bin.
                bin = std::floor((a + (a < 0 ? kTurn : -kTurn)) / settings_.angleIncrement + 0.5);
                if (bin < 0 || bin >= static_cast<double>(nBins)) {
                    continue;
                }
            }
            const size_t b = static_cast<size_t>(bin);
            const float r = std::hypot(p.x, p.y);
            // At equal ranges the earlier point stays, and the intensity always belongs to the
            // point whose range is kept.
            if (r < out.ranges[b]) {
                out.binsFilled += std::isinf(out.ranges[b]) ? 1 : 0;
                out.ranges[b] = r;
                if (intensities) {
                    out.intensities[b] = p.intensity;
                }
            }
        }
    }
    // Replaces the starting values, which were meant only for the minimum search.
    if (out.inputs == 0) {
        out.stampNs = 0;
        out.rangeMin = 0;
        return false;
    }
    return true;
}

std::vector<ScanMerger::InputStatus> ScanMerger::status(Clock::time_point now) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<InputStatus> result;
    for (const Input &in : inputs_) {
        InputStatus s;
        s.name = in.name;
        s.present = present(in, now);
        s.sinceLastScan =
            in.scans == 0 ? -1.0 : std::chrono::duration<double>(now - in.receipt).count();
        s.points = in.points;
        s.scans = in.scans;
        result.push_back(s);
    }
    return result;
}

}  // namespace robot
