/*
 * Turns the scans of several scanners into drawable points and holds the newest frame of each for
 * a viewer. A scan arrives on its stream's thread, passes through makeFrame() and lands in a
 * one-frame slot, which take() empties. mutex_ guards the map of scanners, while each Scanner's
 * own mutex guards its chain and slot. Streams end on helper threads, joined by a later remove()
 * or by the destructor.
 */
#include "core/connections/ScannerStreamSet.h"

#include <cmath>

#include "core/LaserScan.h"
#include "core/robot/FilterChain.h"
#include "core/robot/RayDirections.h"
#include "core/robot/ScanFilter.h"

// Shared by the map, by calls in progress and by the thread that stops it. The members after
// stream are destroyed before it, so the stream must have stopped by then.
struct ScannerStreamSet::Scanner {
    Filters filters;
    std::unique_ptr<ScannerStream> stream;

    // The stream's thread only.
    robot::RayDirections directions;

    std::mutex mutex;  // what follows
    std::shared_ptr<const robot::FilterChain> chain;
    std::shared_ptr<Frame> waiting;
};

ScannerStreamSet::ScannerStreamSet(Notify frameWaiting, Notify stateChanged)
    : frameWaiting_(std::move(frameWaiting)), stateChanged_(std::move(stateChanged)) {}

ScannerStreamSet::~ScannerStreamSet() {
    std::map<int, std::shared_ptr<Scanner>> scanners;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        scanners.swap(scanners_);
        // Each stream may be in a connect or a read for up to its time-out: all are told to
        // stop at once and end side by side, so that N silent scanners cost one time-out, not N.
        for (auto &entry : scanners) {
            stopBeside(std::move(entry.second));
        }
    }
    // Joined with mutex_ released: a stream ends only after its running callback returns, and that
    // callback may need mutex_ in take() or status().
    for (Stopping &s : stopping_) {
        s.thread.join();
    }
}

void ScannerStreamSet::stopBeside(std::shared_ptr<Scanner> scanner) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The thread's copy of scanner keeps the callbacks' raw pointer valid until stop() has
    // returned.
    stopping_.push_back({std::thread([scanner, done] {
                             scanner->stream->stop();
                             *done = true;
                         }),
                         done});
}

int ScannerStreamSet::add(const DeviceAddress &address, const robot::Pose &pose, Filters filters) {
    auto scanner = std::make_shared<Scanner>();
    scanner->filters = std::move(filters);
    scanner->chain = std::make_shared<robot::FilterChain>(scanner->filters, pose.transform());
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = nextId_++;
    }
    // Captured raw, since a shared pointer inside the stream's own callback would be a cycle that
    // never frees the Scanner.
    Scanner *s = scanner.get();
    scanner->stream = std::make_unique<ScannerStream>(
        address,
        [this, s, id](const ScannerStream::Scan &scan) {
            std::shared_ptr<Frame> frame = makeFrame(*s, scan);
            bool wasEmpty = false;
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                wasEmpty = !s->waiting;
                s->waiting = std::move(frame);
            }
            // Called outside the lock, so that the callback may itself call take(). Three scans
            // before a take() give one call: the first fills the slot, the others replace its
            // frame.
            if (wasEmpty && frameWaiting_) {
                frameWaiting_(id);
            }
        },
        [this, id](const ScannerStream::Event &) {
            if (stateChanged_) {
                stateChanged_(id);
            }
        });
    {
        // Entered before start(), as a callback may come at once and look its id up.
        std::lock_guard<std::mutex> lock(mutex_);
        scanners_.emplace(id, scanner);
    }
    scanner->stream->start();
    return id;
}

std::shared_ptr<ScannerStreamSet::Frame> ScannerStreamSet::makeFrame(
    Scanner &scanner, const ScannerStream::Scan &in) {
    const LaserScan &scan = in.scan;
    std::shared_ptr<const robot::FilterChain> chain;
    {
        // The copied pointer keeps this chain alive for the whole scan, even if setPose() swaps in
        // another meanwhile.
        std::lock_guard<std::mutex> lock(scanner.mutex);
        chain = scanner.chain;
    }
    const LaserScan filtered = chain->empty() ? LaserScan() : chain->apply(scan);
    // With no filters, or a result of another length, all returns count as kept and
    // filtered.ranges is never indexed below.
    const bool keptOnly = chain->empty() || filtered.ranges.size() != scan.ranges.size();
    scanner.directions.update(scan);
    const double *cosines = scanner.directions.cosines();
    const double *sines = scanner.directions.sines();

    auto frame = std::make_shared<Frame>();
    frame->stampNs = in.stampNs;
    frame->kept.reserve(2 * scan.ranges.size());
    for (size_t i = 0; i < scan.ranges.size(); ++i) {
        const float range = scan.ranges[i];
        if (!robot::isReturn(range)) {
            continue;
        }
        // Points use the unfiltered range, so a dropped return can still be drawn. Of three
        // returns with one removed by the chain, kept gets four floats and dropped two.
        std::vector<float> &to =
            keptOnly || robot::isReturn(filtered.ranges[i]) ? frame->kept : frame->dropped;
        to.push_back(static_cast<float>(range * cosines[i]));
        to.push_back(static_cast<float>(range * sines[i]));
    }
    return frame;
}

void ScannerStreamSet::remove(int id) {
    std::shared_ptr<Scanner> scanner;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = scanners_.find(id);
        if (it == scanners_.end()) {
            return;
        }
        scanner = std::move(it->second);
        scanners_.erase(it);
        // Those stopped before and ended since are joined; this one's thread may be in a read
        // for up to its read time-out, so it ends beside us.
        for (auto s = stopping_.begin(); s != stopping_.end();) {
            if (*s->done) {
                s->thread.join();
                s = stopping_.erase(s);
            } else {
                ++s;
            }
        }
        stopBeside(std::move(scanner));
    }
}

void ScannerStreamSet::setPose(int id, const robot::Pose &pose) {
    std::shared_ptr<Scanner> scanner;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = scanners_.find(id);
        if (it == scanners_.end()) {
            return;
        }
        scanner = it->second;
    }
    auto chain = std::make_shared<robot::FilterChain>(scanner->filters, pose.transform());
    std::lock_guard<std::mutex> lock(scanner->mutex);
    scanner->chain = std::move(chain);
}

std::shared_ptr<const ScannerStreamSet::Frame> ScannerStreamSet::take(int id) {
    std::shared_ptr<Scanner> scanner;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = scanners_.find(id);
        if (it == scanners_.end()) {
            return nullptr;
        }
        scanner = it->second;
    }
    std::lock_guard<std::mutex> lock(scanner->mutex);
    // Moving out leaves the slot null, which makes the next scan notify again.
    return std::move(scanner->waiting);
}

ScannerStream::Status ScannerStreamSet::status(int id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = scanners_.find(id);
    if (it == scanners_.end()) {
        // A removed id reads as Stopped even while its stream is still ending.
        ScannerStream::Status stopped;
        stopped.state = ScannerStream::State::Stopped;
        return stopped;
    }
    return it->second->stream->status();
}
