#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/DeviceAddress.h"
#include "core/DeviceFamily.h"
#include "core/ScanHealth.h"
#include "core/time/DeviceClock.h"

struct LaserScan;

// One scanner, streamed for as long as it is wanted, on a thread of its own: connects (the
// newer family with its data channel, the older one on its data port), reads and assembles
// scans, keeps their health, and when the scanner fails, stalls or goes away, connects again
// with a bounded back-off (0.5 s doubling to 8 s) until it streams again or stop() is called.
// A slow or silent scanner holds only its own thread.
//
// Each change of state is told once through `onEvent` as one line ("streaming", the reason
// the stream was lost and that it reconnects, "scans again"); repeated failures while
// reconnecting say nothing more; so is each change of where the stamps come from ("stamps
// from the scanner clock, 1 tick = 10 us"). Every scan goes to `onScan` on the stream's thread
// with the host time of its first ray and the scan period, both from the scanner's clock model
// (DeviceClock) where the family has timestamps, else from the arrival of its first block.
class ScannerStream {
public:
    enum class State { Connecting, Streaming, Reconnecting, Stopped };

    // A stream that delivers no block for this long is taken for lost.
    static constexpr double kStallSeconds = 3.0;
    static constexpr std::chrono::milliseconds kFirstRetry{500};
    static constexpr std::chrono::milliseconds kLongestRetry{8000};

    struct Scan {
        const LaserScan &scan;
        DeviceFamily family;
        int64_t stampNs;       // CLOCK_REALTIME of the first ray
        double periodSeconds;  // time between scans
    };
    struct Status {
        State state = State::Connecting;
        std::string label;          // the address, e.g. "tavi://127.0.0.1:2104"
        std::string model, serial;  // once known
        std::string firmware;       // newer family, once known
        std::string reason;         // why the stream was last lost, or the last connect failed
        std::string stamps;         // where the stamps come from (DeviceClock::description)
        uint64_t outages = 0;
        ScanHealth::Snapshot health;  // over every connection
    };
    using ScanCallback = std::function<void(const Scan &)>;
    using EventCallback = std::function<void(const std::string &line)>;
    using LostScanCallback = std::function<void()>;

    // `address` must be an address (not a name): tavi://, orva20:// or usb://.
    ScannerStream(DeviceAddress address, ScanCallback onScan, EventCallback onEvent);
    ~ScannerStream();
    ScannerStream(const ScannerStream &) = delete;
    ScannerStream &operator=(const ScannerStream &) = delete;

    // A scan that could not be assembled (blocks missing or bad), on the stream's thread; set
    // before start().
    void setLostScanCallback(LostScanCallback onLostScan) { onLostScan_ = std::move(onLostScan); }

    void start();
    // Returns once the thread has ended: within one read time-out.
    void stop();

    DeviceFamily family() const { return family_; }
    const std::string &label() const { return label_; }
    Status status() const;

private:
    void run();
    std::string streamTavi(uint32_t ip);
    std::string streamLegacy(uint32_t ip);
    void streaming(const std::string &model, const std::string &serial,
                   const std::string &firmware = std::string());
    void deliver(const LaserScan &scan, int64_t stampNs, double periodSeconds);
    void stampsFrom(const std::string &description, bool tell);

    const DeviceAddress address_;
    const DeviceFamily family_;
    const std::string label_;
    const ScanCallback onScan_;
    const EventCallback onEvent_;
    LostScanCallback onLostScan_;

    std::atomic<bool> stop_{false};
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::thread thread_;

    mutable std::mutex mutex_;
    Status status_;
    ScanHealth health_;      // thread-safe itself
    DeviceClock clock_;      // the stream's thread only; learned once, kept through reconnections
    std::string stampKind_;  // the stream's thread only: what was last told about the stamps
};
