/*
 * Keeps one scanner streaming from a thread of its own. run() resolves the address and calls
 * streamTavi or streamLegacy, which connect, block while a reader hands them scans, and return the
 * reason they ended; run() then records it, waits and tries again. The first scan of a connection,
 * not the connect itself, makes the state Streaming. mutex_ guards status_ for callers on other
 * threads, while wakeMutex_ serves only to cut the wait between attempts short. The callbacks run
 * on the stream's thread with neither mutex held.
 */
#include "core/scanners/ScannerStream.h"

#include <algorithm>
#include <exception>

#include "core/Ipv4Text.h"
#include "core/LaserScan.h"
#include "core/ScanAssembly.h"
#include "core/scanners/HostAddress.h"
#include "core/scanners/ScanPeriod.h"
#include "core/scanners/StreamReaders.h"
#include "core/scanners/TaviResultText.h"
#include "sdk/orva20/device/Device.h"
#include "sdk/orva20/device/ModelName.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/orva20/transport/UsbLocation.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/transport/NetworkLocation.h"

namespace {

// Requests while connecting, and block reads while streaming (short, so that stop() and stalls
// are noticed soon; requests on a working link take milliseconds).
constexpr int kTaviRequestTimeoutMs = 1000;
constexpr int kTaviReadTimeoutMs = 500;

// USB and every other kind that is not Tavi goes to the older family.
DeviceFamily familyOf(const DeviceAddress &address) {
    return address.kind == DeviceAddress::Kind::Tavi ? Tavi : Legacy;
}

}  // namespace

// The initialisers build on each other in the order the members are declared: family_ and label_
// read address_, and health_ reads family_, so address_ has to stay declared first.
ScannerStream::ScannerStream(DeviceAddress address, ScanCallback onScan, EventCallback onEvent)
    : address_(std::move(address)),
      family_(familyOf(address_)),
      label_(address_.toString()),
      onScan_(std::move(onScan)),
      onEvent_(std::move(onEvent)),
      health_(
          family_ == Tavi ? scan_assembly::kTaviBlocksPerScan : scan_assembly::kLegacyBlocksPerScan,
          ScanHealth::Clock::now()) {
    status_.label = label_;
}

ScannerStream::~ScannerStream() {
    stop();
}

// Call it once: stop_ is not cleared again, and assigning over a thread that is still joinable
// ends the program. The callbacks must be in place before, since the new thread reads them without
// a lock.
void ScannerStream::start() {
    thread_ = std::thread([this] { run(); });
}

// May be called repeatedly, or without start(), as the destructor does after an explicit stop().
// It must not be called from a callback, because those run on the very thread it joins.
void ScannerStream::stop() {
    {
        // Setting the flag under wakeMutex_ keeps it from falling between the waiter's test of
        // stop_ and its going to sleep; the notification would then be missed and the full retry
        // delay waited out.
        std::lock_guard<std::mutex> lock(wakeMutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    // Written after the join, so the thread can no longer overwrite Stopped with a state of its
    // own.
    std::lock_guard<std::mutex> lock(mutex_);
    status_.state = State::Stopped;
}

ScannerStream::Status ScannerStream::status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Status s = status_;
    s.health = health_.snapshot(ScanHealth::Clock::now());
    return s;
}

// Called for the first scan of each connection. Empty texts leave what an earlier connection
// learned in place. The previous state is copied out so that onEvent_ runs after the lock is
// released and may itself call status() without a deadlock.
void ScannerStream::streaming(const std::string &model, const std::string &serial,
                              const std::string &firmware) {
    State was;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        was = status_.state;
        status_.state = State::Streaming;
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
    if (onEvent_ && was != State::Streaming) {
        onEvent_(label_ + (was == State::Reconnecting
                               ? ": scans again"
                               : ": streaming (" + model + " " + serial + ")"));
    }
}

// Scan only refers to the record, so a receiver that keeps data beyond the callback has to copy
// the LaserScan.
void ScannerStream::deliver(const LaserScan &scan, int64_t stampNs, double periodSeconds) {
    if (onScan_) {
        onScan_(Scan{scan, family_, stampNs, periodSeconds});
    }
}

void ScannerStream::stampsFrom(const std::string &description, bool tell) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (status_.stamps == description) {
            return;
        }
        status_.stamps = description;
    }
    // Told when the kind of source changes, not while the unit's last digits settle.
    const std::string kind = description.substr(0, description.find(','));
    // The kind is the text before the first comma, "scanner clock" in "scanner clock, 1 tick = 10
    // us", or the whole text without a comma. With tell false the kind is not remembered, so a
    // later change of text can still be announced.
    if (tell && kind != stampKind_ && onEvent_) {
        onEvent_(label_ + ": stamps from the " + description);
    }
    if (tell) {
        stampKind_ = kind;
    }
}

// The delay runs 0.5, 1, 2, 4, 8, 8 s over attempts that bring no scan, and starts again at 0.5 s
// after one that did. An exception from an attempt is treated like a returned reason, so it does
// not end the thread.
void ScannerStream::run() {
    auto retry = kFirstRetry;
    uint32_t ip = 0;
    while (!stop_) {
        std::string reason;
        // Asked again on every pass, so a name that does not resolve yet is simply retried. USB
        // addresses have no host, and ip stays 0 for them.
        if (address_.kind != DeviceAddress::Kind::Usb && !resolveIpv4(address_.host, ip)) {
            reason = "the host name \"" + address_.host + "\" has no IPv4 address";
        } else {
            try {
                reason = family_ == Tavi ? streamTavi(ip) : streamLegacy(ip);
            } catch (const std::exception &e) {
                reason = e.what();
            }
        }
        // Leaves before the reason is stored or told, so a requested stop does not count as an
        // outage.
        if (stop_) {
            break;
        }
        bool tell = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Streaming here means at least one scan arrived. A connection that opened but
            // delivered none is a failed attempt: it adds no outage and the delay keeps doubling.
            if (status_.state == State::Streaming) {
                status_.state = State::Reconnecting;
                ++status_.outages;
                retry = kFirstRetry;
                tell = true;
            } else if (status_.reason.empty() && status_.state == State::Connecting) {
                tell = true;  // the first failure to connect, once
            }
            // Stored only after the test above, which takes an empty reason to mean that nothing
            // has failed yet.
            status_.reason = reason;
        }
        if (tell && onEvent_) {
            onEvent_(label_ + ": " + reason + "; reconnecting");
        }
        std::unique_lock<std::mutex> lock(wakeMutex_);
        wake_.wait_for(lock, retry, [this] { return stop_.load(); });
        retry = std::min(retry * 2, kLongestRetry);
    }
}

// Opens the scanner twice: first for requests alone, to read its identity and scan frequency, then
// in full for streaming. Returns once the stream has ended, with the reason as text.
std::string ScannerStream::streamTavi(uint32_t ip) {
    tavi_sdk::Device device(tavi_sdk::NetworkLocation(ip, networkOrderPort(address_.port)));
    device.setTimeout(kTaviRequestTimeoutMs);
    int result = device.DeviceBase::open();  // requests only, to learn about the scanner
    if (result != tavi_sdk::RESULT_OK) {
        return "connect: " + describeTaviResult(result, kTaviRequestTimeoutMs);
    }
    std::string model, serial, firmware;
    // These results are not checked; a text that stays empty does not replace one already in the
    // status.
    device.queryModel(model);
    device.querySerial(serial);
    device.queryFirmwareVersion(firmware);
    int32_t hz = 0;
    // 20 Hz gives 0.05 s; without a usable answer 15 Hz is assumed, which also avoids dividing by
    // zero.
    const double nominal =
        device.getScanFrequency(hz) == tavi_sdk::RESULT_OK && hz > 0 ? 1.0 / hz : 1.0 / 15;
    device.close();
    result = device.open();  // now with the data channel, when the scanner uses one
    if (result == tavi_sdk::RESULT_OK) {
        result = device.startStreaming();
    }
    if (result != tavi_sdk::RESULT_OK) {
        device.close();
        return "start streaming: " + describeTaviResult(result, kTaviRequestTimeoutMs);
    }
    device.setTimeout(kTaviReadTimeoutMs);

    health_.restart();
    clock_.restart();
    ScanPeriod period(nominal);
    bool first = true;
    bool lastTimed = false;
    double lastAt = 0;
    uint64_t scans = 0;
    DeviceClock::Source lastSource = DeviceClock::Source::HostArrival;
    const std::string failure = readTaviStream(
        device, health_, clock_, stop_,
        [&](const LaserScan *scan, const ScanArrival &arrival) {
            // lastAt is left alone, so the next interval spans the lost scan too.
            if (scan == nullptr) {
                if (onLostScan_) {
                    onLostScan_();
                }
                return;
            }
            if (first) {
                streaming(model, serial, firmware);
            }
            const DeviceClock::Reading &time = arrival.firstBlock;
            const int64_t stamp = clock_.scanStamp(time);
            // The scanner's own clock once it is known (free of the host's delivery jitter),
            // the arrivals until then.
            const double at = time.timed ? time.seconds
                                         : static_cast<double>(arrival.firstBlockRealtimeNs) * 1e-9;
            // Only two times from the same clock are subtracted; at the switch from arrivals to
            // the scanner's clock the difference would mean nothing, so that one interval is
            // skipped.
            if (!first && time.timed == lastTimed) {
                period.onInterval(at - lastAt);
            }
            first = false;
            lastTimed = time.timed;
            lastAt = at;
            // The description is refreshed at scans 0, 16, 32 and so on, and at once when the
            // source changes.
            if (scans++ % 16 == 0 || time.source != lastSource) {
                // The second of learning at the start is not worth a line.
                stampsFrom(clock_.description(), !clock_.learning());
            }
            lastSource = time.source;
            deliver(*scan, stamp, period.seconds());
        },
        kStallSeconds);
    // An empty failure means the reader ended without an error; only then is the scanner asked to
    // stop before closing.
    if (failure.empty()) {
        device.stopStreaming();
    }
    device.close();
    return failure.empty() ? "stopped" : failure;
}

// Over USB one device serves both requests and scans. Over the network a second one is opened on
// the data port the scanner reports, and control stays open beside it until this function returns.
// The unique_ptrs release both on every return path.
std::string ScannerStream::streamLegacy(uint32_t ip) {
    const bool usb = address_.kind == DeviceAddress::Kind::Usb;
    std::unique_ptr<orva20_sdk::Device> control =
        usb ? std::make_unique<orva20_sdk::Device>(
                  orva20_sdk::UsbLocation(address_.bus, address_.address))
            : std::make_unique<orva20_sdk::Device>(orva20_sdk::LanLocation(ip, 0), address_.port);
    const orva20_sdk::Status opened = control->open();
    if (opened == orva20_sdk::Status::NoDevice) {
        return "open: no such USB device";
    }
    if (opened != orva20_sdk::Status::Success) {
        return "open: the device cannot be opened";
    }
    // UDP has no connection: the scanner is there when it answers, and sends its scans to
    // the host that spoke to it last.
    std::string serial;
    if (!control->getSerialNumber(serial)) {
        return "connect: no answer to a request";
    }
    serial = untilZero(serial);
    orva20_sdk::Device *data = control.get();
    std::unique_ptr<orva20_sdk::Device> lanData;
    if (!usb) {
        uint16_t port = 0;
        if (!control->getDataChannelPort(port)) {
            return "connect: reading the data port failed";
        }
        lanData =
            std::make_unique<orva20_sdk::Device>(orva20_sdk::LanLocation(ip, port), address_.port);
        if (lanData->open() != orva20_sdk::Status::Success) {
            return "UDP port " + std::to_string(portNumber(port)) +
                   " (the scanner's data port) is in use by another program";
        }
        data = lanData.get();
    }

    health_.restart();
    // No scan frequency is queried here, so the period starts from 0.1 s.
    ScanPeriod period(0.1);
    // Stamps rise strictly within a connection: after 1000, an arrival at 990 is stamped 1001.
    int64_t lastStamp = 0;
    bool first = true;
    const std::string model = orva20_sdk::modelName(usb);
    const std::string failure = readLegacyStream(
        *data, health_, stop_,
        [&](const LaserScan *scan, const ScanArrival &arrival) {
            if (scan == nullptr) {
                if (onLostScan_) {
                    onLostScan_();
                }
                return;
            }
            if (first) {
                streaming(model, serial);
                stampsFrom("host arrival (the scanner sends no timestamps)", false);
                first = false;
            }
            // No device time: the arrival of the first block, never going backwards.
            lastStamp = std::max(arrival.firstBlockRealtimeNs, lastStamp + 1);
            // Fed with the corrected stamp, not the raw arrival, so the period never sees time run
            // backwards.
            period.onFirstBlock(static_cast<double>(lastStamp) * 1e-9);
            deliver(*scan, lastStamp, period.seconds());
        },
        kStallSeconds);
    return failure.empty() ? "stopped" : failure;
}
