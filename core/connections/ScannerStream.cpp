/*
 * Keeps one scanner's stream going on a thread of its own. run() resolves the host and calls
 * connectAndStream(), which opens the device and hands on scans until it fails or is stopped;
 * run() then records the failure, waits and tries again. Scans and events reach the callbacks on
 * that thread, with mutex_ released, so that a callback may ask for status(). mutex_ guards
 * status_ and the replacement of device_ for readers on other threads; wakeMutex_ serves only the
 * wait between tries.
 */
#include "core/connections/ScannerStream.h"

#include <algorithm>
#include <exception>

#include "core/HostAddress.h"
#include "core/LaserScan.h"
#include "core/ScanAssembly.h"
#include "core/connections/ScanPeriod.h"
#include "sdk/tavi/device/Device.h"

namespace {

// Requests while connecting, and block reads while streaming (short, so that stop() is felt
// soon; requests on a working link take milliseconds, and a read that times out is tried again
// until the stall time).
constexpr int kRequestTimeoutMs = 1000;
constexpr int kTaviReadTimeoutMs = 500;
constexpr int kLegacyReadTimeoutMs = 200;

// Anything that is not a TAVI address, USB included, counts as the older family.
DeviceFamily familyOf(const DeviceAddress &address) {
    return address.kind == DeviceAddress::Kind::Tavi ? Tavi : Legacy;
}

}  // namespace

ScannerStream::ScannerStream(DeviceAddress address, ScanCallback onScan, EventCallback onEvent)
    : address_(std::move(address)),
      family_(familyOf(address_)),
      label_(address_.toString()),
      onScan_(std::move(onScan)),
      onEvent_(std::move(onEvent)),
      created_(ScanHealth::Clock::now()) {
    status_.label = label_;
}

ScannerStream::~ScannerStream() {
    stop();
}

void ScannerStream::start() {
    thread_ = std::thread([this] { run(); });
}

// Must be called from another thread than the stream's: a callback that called it would wait for
// its own end. It may be called again, or without start(), since only a joinable thread is joined.
void ScannerStream::stop() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        // Changed under wakeMutex_, so that the wait between tries cannot miss it between its test
        // and its sleep.
        running_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    // Only after the join, so that the ending thread cannot overwrite the state.
    std::lock_guard<std::mutex> lock(mutex_);
    status_.state = State::Stopped;
}

ScannerStream::Status ScannerStream::status(bool withMedian) const {
    std::lock_guard<std::mutex> lock(mutex_);
    Status s = status_;
    // The lock held here keeps run()'s thread from replacing the device while its health is read.
    if (device_) {
        s.health = device_->healthSnapshot(withMedian);
    } else {
        // Not tried yet, or the host has no address: nothing came since the stream was made.
        s.health.seconds = s.health.sinceLastScan =
            std::chrono::duration<double>(ScanHealth::Clock::now() - created_).count();
    }
    return s;
}

ScannerStream::State ScannerStream::state() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_.state;
}

// Call with mutex_ released: the Streaming case takes it for model and serial number, and the
// event callback may want it too.
void ScannerStream::tell(Event::Kind kind, const std::string &reason) {
    if (!onEvent_) {
        return;
    }
    Event event{kind, reason, label_};
    switch (kind) {
        case Event::Kind::Streaming: {
            std::lock_guard<std::mutex> lock(mutex_);
            event.line += ": streaming (" + status_.model + " " + status_.serial + ")";
            break;
        }
        case Event::Kind::ScansAgain:
            event.line += ": scans again";
            break;
        case Event::Kind::CannotConnect:
        case Event::Kind::Lost:
            event.line += ": " + reason + "; reconnecting";
            break;
        case Event::Kind::Stamps:
            event.line += ": stamps from the " + reason;
            break;
    }
    onEvent_(event);
}

void ScannerStream::streaming(const std::string &model, const std::string &serial,
                              const std::string &firmware) {
    State was;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        was = status_.state;
        status_.state = State::Streaming;
        status_.attempts = 0;
        // An identity query that gave nothing on a reconnection leaves what was known from before.
        if (!model.empty()) {
            status_.model = model;
        }
        if (!serial.empty()) {
            status_.serial = serial;
        }
        if (!firmware.empty()) {
            status_.firmware = firmware;
        }
    }
    if (was != State::Streaming) {
        // Reconnecting means that an outage was told and counted, so its end is told as scans
        // coming again; from another state this is the first streaming.
        tell(was == State::Reconnecting ? Event::Kind::ScansAgain : Event::Kind::Streaming, "");
    }
}

void ScannerStream::stampsFrom(const std::string &description, bool tellIt) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (status_.stamps == description) {
            return;
        }
        status_.stamps = description;
    }
    // Told when the kind of source changes, not while the unit's last digits settle.
    const std::string kind = description.substr(0, description.find(','));
    if (tellIt && kind != stampKind_) {
        tell(Event::Kind::Stamps, description);
    }
    // A silent call leaves the kind as it was, so that the next change that may be told is still
    // compared with the last one told. No lock: only the stream's thread uses stampKind_.
    if (tellIt) {
        stampKind_ = kind;
    }
}

void ScannerStream::run() {
    auto retry = kFirstRetry;
    uint32_t ip = 0;
    while (running_) {
        std::string reason;
        bool answered = false;
        bool delivered = false;
        // Resolved anew for each try, so that a host name that now leads to another address is
        // followed.
        if (address_.kind != DeviceAddress::Kind::Usb && !resolveIpv4(address_.host, ip)) {
            reason = "the host name \"" + address_.host + "\" has no IPv4 address";
        } else {
            try {
                reason = connectAndStream(ip, answered, delivered);
            } catch (const std::exception &e) {
                // An exception counts as one more failed try; `answered` and `delivered` keep what
                // was set before it was thrown.
                reason = e.what();
            }
        }
        if (!running_) {
            break;
        }
        // A scanner that does not answer is probed at the short interval, so that it streams
        // again as soon as it is back; one that answers and fails without streaming is left
        // longer and longer alone.
        if (delivered || !answered) {
            retry = kFirstRetry;
        }
        Event::Kind told = Event::Kind::Lost;
        bool tellIt = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // An outage begins when a stream breaks, or when a scanner answers on the first
            // connection and then fails. Later failures find the state already at Reconnecting and
            // tell nothing, so that one outage gives one event however many tries it takes.
            if (status_.state == State::Streaming ||
                (answered && status_.state == State::Connecting)) {
                status_.state = State::Reconnecting;
                ++status_.outages;
                tellIt = true;
            } else if (status_.reason.empty() && status_.state == State::Connecting) {
                told = Event::Kind::CannotConnect;
                tellIt = true;  // the first failure to connect, once
            }
            // Set after the test above, which takes an empty reason to mean that no failure has
            // been told yet.
            status_.reason = reason;
            // Failed tries since scans last came: a try that delivered and then broke is the
            // first, and streaming() sets the count back to 0.
            status_.attempts = delivered ? 1 : status_.attempts + 1;
            status_.retry = retry;
        }
        if (tellIt) {
            tell(told, reason);
        }
        std::unique_lock<std::mutex> lock(wakeMutex_);
        wake_.wait_for(lock, retry, [this] { return !running_.load(); });
        if (answered && !delivered) {
            // Doubled after the wait, so that the status shows the wait really in use:
            // kFirstRetry, then twice and four times that, up to kLongestRetry.
            retry = std::min(retry * 2, kLongestRetry);
        }
    }
}

// Returns why the stream ended. Both flags must come in false; `answered` tells run() whether the
// scanner responded at all, `delivered` whether at least one whole scan came, and together they
// decide the next wait and the event.
std::string ScannerStream::connectAndStream(uint32_t ip, bool &answered, bool &delivered) {
    // The device is kept across reconnections while the address stays the same. Reading device_
    // here needs no lock, as only this thread changes it.
    if (!device_ || deviceIp_ != ip) {
        auto device =
            std::make_unique<GenericDevice>(GenericDevice::infoFor(address_, ip), address_.port);
        // Locked only for the swap, after the new device is made, so that status() is not held up
        // by its construction.
        std::lock_guard<std::mutex> lock(mutex_);
        device_ = std::move(device);
        deviceIp_ = ip;
    }
    GenericDevice &device = *device_;
    device.setReadTimeout(kRequestTimeoutMs);
    if (!device.open()) {
        answered = device.answeredLastOpen();
        return "connect: " + device.lastFailure();
    }
    std::string model, serial, firmware;
    device.queryIdentity(model, serial, firmware);
    answered = true;
    // Starting value for the period, used until intervals have been measured: 15 scans a second or
    // 10, unless the scanner reports its own rate, as 20 Hz giving 0.05 s.
    double nominal = family_ == Tavi ? 1.0 / 15 : 0.1;
    int32_t hz = 0;
    if (tavi_sdk::Device *tavi = device.taviDevice()) {
        if (tavi->getScanFrequency(hz) == tavi_sdk::RESULT_OK && hz > 0) {
            nominal = 1.0 / hz;
        }
    }
    device.setReadTimeout(family_ == Tavi ? kTaviReadTimeoutMs : kLegacyReadTimeoutMs);

    ScanPeriod period(nominal);
    bool lastTimed = false;
    double lastAt = 0;
    uint64_t scans = 0;
    DeviceClock::Source lastSource = DeviceClock::Source::HostArrival;
    LaserScan scan;
    for (;;) {
        const GenericDevice::ReadOutcome outcome = device.readScan(scan, running_);
        if (outcome == GenericDevice::ReadOutcome::Stopped) {
            device.close(false);
            return "stopped";
        }
        if (outcome == GenericDevice::ReadOutcome::Failed) {
            device.close(true);
            return device.lastFailure();
        }
        // `lastAt` stays as it was, so the next interval spans two scans. At 0.1 s a scan that is
        // 0.2 s, beyond the 0.16 s (1.6 times the estimate) that ScanPeriod accepts, and the
        // estimate is not changed by it.
        if (outcome == GenericDevice::ReadOutcome::Lost) {
            if (onLostScan_) {
                onLostScan_();  // a gap in the recording's numbers
            }
            continue;
        }
        const bool first = !delivered;
        // The stream counts as streaming from its first whole scan, not from the open: a
        // connection that brings none is never told as streaming.
        if (first) {
            delivered = true;
            streaming(model, serial, firmware);
        }
        const ScanArrival &arrival = device.lastArrival();
        const int64_t stamp = arrival.stampNs;
        if (arrival.clocked) {
            const DeviceClock::Reading &time = arrival.firstBlock;
            // The scanner's own clock once it is known (free of the host's delivery jitter),
            // the arrivals until then.
            const double at = time.timed ? time.seconds
                                         : static_cast<double>(arrival.firstBlockRealtimeNs) * 1e-9;
            // An interval needs two times from the same clock. The scanner's seconds and the
            // host's time have different origins, so the scan at which one takes over from the
            // other gives none.
            if (!first && time.timed == lastTimed) {
                period.onInterval(at - lastAt);
            }
            lastTimed = time.timed;
            lastAt = at;
            // Refreshes the description at scans 0, 16, 32 and so on, about every 1.6 s at 10
            // scans a second, and at once when the source changes.
            if (scans++ % 16 == 0 || time.source != lastSource) {
                // The second of learning at the start is not worth a line.
                stampsFrom(device.clock().description(), !device.clock().learning());
            }
            lastSource = time.source;
        } else {
            if (first) {
                // Only shown in the status, not told as an event, because it cannot change during
                // the connection.
                stampsFrom("host arrival (the scanner sends no timestamps)", false);
            }
            // No device time: the arrival of the first block.
            period.onFirstBlock(static_cast<double>(stamp) * 1e-9);
        }
        if (onScan_) {
            // The period already takes in the interval that ended with this scan.
            onScan_(Scan{scan, family_, stamp, period.seconds()});
        }
    }
}
