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
#include "core/GenericDevice.h"
#include "core/ScanHealth.h"

struct LaserScan;

// One scanner, streamed for as long as it is wanted, on a thread of its own, through the same
// GenericDevice as a row of the window: opens it for streaming, reads and assembles scans, keeps
// their health, and when the scanner fails, stalls (no complete scan for
// GenericDevice::kStallMs, although blocks may come) or goes away, connects again until it
// streams again or stop() is called. While the scanner does not answer at all (powered off,
// rebooting) its address is probed every kFirstRetry, so scans flow again within moments of it
// answering; one that answers and then fails without streaming is tried again after a back-off
// that doubles up to kLongestRetry. A slow or silent scanner holds only its own thread.
//
// Each change of state is told once through `onEvent` as a typed Event with its line of text
// ("streaming", the reason the stream was lost and that it reconnects, "scans again"), and so
// is each change of where the stamps come from ("stamps from the scanner clock, 1 tick =
// 10 us"); repeated failures while reconnecting say nothing more. Every scan goes to `onScan`
// on the stream's thread with the host time of its first ray and the scan period, both from
// the scanner's clock model (DeviceClock) where the family has timestamps, else from the
// arrival of its first block.
class ScannerStream {
public:
    enum class State { Connecting, Streaming, Reconnecting, Stopped };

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
        // Connections tried since the stream last delivered, and the wait before the next.
        uint64_t attempts = 0;
        std::chrono::milliseconds retry{0};
        ScanHealth::Snapshot health;  // over every connection
    };
    struct Event {
        enum class Kind {
            Streaming,      // the first scans: `line` names model and serial number
            CannotConnect,  // the first connection failed (once; tries go on)
            Lost,           // a stream that opened was lost (or stalled at once); it reconnects
            ScansAgain,     // after Lost
            Stamps,         // where the stamps come from changed: `reason` says where
        };
        Kind kind;
        std::string reason;  // CannotConnect, Lost: why
        std::string line;    // the whole event as one line, starting with the address
    };
    using ScanCallback = std::function<void(const Scan &)>;
    using EventCallback = std::function<void(const Event &)>;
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
    // `withMedian` as for ScanHealth::snapshot.
    Status status(bool withMedian = true) const;
    // The state alone, without the health figures that status() gathers (the median of the
    // last scan's ranges among them), for a caller that looks several times a second.
    State state() const;

private:
    void run();
    // One connection: the reason it ended; `answered` tells whether the scanner answered
    // at all, `delivered` whether it gave scans.
    std::string connectAndStream(uint32_t ip, bool &answered, bool &delivered);
    void streaming(const std::string &model, const std::string &serial,
                   const std::string &firmware);
    void tell(Event::Kind kind, const std::string &reason);
    void stampsFrom(const std::string &description, bool tell);

    const DeviceAddress address_;
    const DeviceFamily family_;
    const std::string label_;
    const ScanCallback onScan_;
    const EventCallback onEvent_;
    LostScanCallback onLostScan_;
    const ScanHealth::Clock::time_point created_;

    std::atomic<bool> running_{true};  // false once stop() is called
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::thread thread_;

    mutable std::mutex mutex_;
    Status status_;
    // Made on the stream's thread for the address the host resolved to (under mutex_); its
    // health and clock model count every connection to that address.
    std::unique_ptr<GenericDevice> device_;
    uint32_t deviceIp_ = 0;
    std::string stampKind_;  // the stream's thread only: what was last told about the stamps
};
