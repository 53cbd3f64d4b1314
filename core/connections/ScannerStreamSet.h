#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/DeviceAddress.h"
#include "core/connections/ScannerStream.h"
#include "core/robot/Pose.h"

namespace robot {
class ScanFilter;
}

// Several scanners streamed at once for a view that shows them together (the window's robot):
// each on a ScannerStream of its own, so one that stalls, fails or goes away reconnects on its
// own thread while the others go on. Each scan is filtered on its stream's thread with the
// scanner's chain and turned into points in the scanner's frame, the returns the chain keeps
// apart from those it drops, so the viewer only draws. Only the newest is kept for the viewer:
// one the viewer has not taken is replaced.
class ScannerStreamSet {
public:
    using Filters = std::vector<std::shared_ptr<const robot::ScanFilter>>;

    // One scan as a view draws it: x, y pairs in metres in the scanner's own frame.
    struct Frame {
        std::vector<float> kept;
        std::vector<float> dropped;  // the returns the filter chain removed
        int64_t stampNs = 0;
    };
    // Called on a stream's thread with the scanner's id: a frame waits (once until it is taken),
    // or the stream's state changed. Must not block.
    using Notify = std::function<void(int id)>;

    ScannerStreamSet(Notify frameWaiting, Notify stateChanged);
    // Stops every stream and waits for their threads.
    ~ScannerStreamSet();
    ScannerStreamSet(const ScannerStreamSet &) = delete;
    ScannerStreamSet &operator=(const ScannerStreamSet &) = delete;

    // Starts streaming the scanner at `address` (tavi://, orva20://, usb://), its filters
    // placed with `pose`; returns its id.
    int add(const DeviceAddress &address, const robot::Pose &pose, Filters filters);
    // Stops it without waiting: its thread ends in the background. Unknown ids are ignored.
    void remove(int id);
    // The filters place their points with this pose from the next scan on (the footprint).
    void setPose(int id, const robot::Pose &pose);

    // The newest frame, or null when none waits.
    std::shared_ptr<const Frame> take(int id);
    ScannerStream::Status status(int id) const;

private:
    struct Scanner;
    static std::shared_ptr<Frame> makeFrame(Scanner &scanner, const ScannerStream::Scan &scan);

    const Notify frameWaiting_;
    const Notify stateChanged_;
    mutable std::mutex mutex_;
    std::map<int, std::shared_ptr<Scanner>> scanners_;
    int nextId_ = 1;
    // Streams being stopped in the background, each with a flag set once it has ended.
    struct Stopping {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Stopping> stopping_;
    // Stops it on a thread of its own, joined later (mutex_ held).
    void stopBeside(std::shared_ptr<Scanner> scanner);
};
