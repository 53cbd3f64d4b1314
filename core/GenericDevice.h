#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/DeviceAddress.h"
#include "core/GenericDeviceInfo.h"
#include "core/ScanHealth.h"
#include "core/time/DeviceClock.h"

struct LaserScan;

namespace orva20_sdk {
class Device;
}
namespace tavi_sdk {
class Device;
}

// When a scan's first block arrived: the host's CLOCK_REALTIME on arrival and, where the family
// has timestamps, what the scanner's clock model made of the block's.
// `stampNs` is the scan's stamp, the host time of its first ray: the scanner's clock model's
// (DeviceClock::scanStamp) where the family has timestamps, else the first block's arrival;
// never earlier than the scan before.
struct ScanArrival {
    int64_t firstBlockRealtimeNs = 0;
    bool clocked = false;
    DeviceClock::Reading firstBlock;
    int64_t stampNs = 0;
};

// The family-neutral handle on one scanner, for the window's rows and every command of
// quillon-cli: creates the family's SDK device (not opened), opens it for streaming (the newer
// family with its data channel and the start request) or for requests only, reads one complete
// scan at a time with the family's assembly rules, counts the stream's health and closes it.
// Every failure is worded once, in FailureReason. The newer-family device is shared so that a
// firmware update dialog can keep it alive after the row is gone.
class GenericDevice {
public:
    // No complete scan for this long, although blocks may come, or nothing at all: the stream
    // stalled and the read fails.
    static constexpr int kStallMs = 3000;

    enum class ReadOutcome {
        Complete,  // a whole scan
        Lost,      // blocks came that made no scan (bad data, or a block that did not fit)
        Stopped,   // keepReading turned false
        Failed,    // time-out, stall, transport error or library exception: see lastFailure()
    };

    explicit GenericDevice(const GenericDeviceInfo &info,
                           uint16_t legacyCommandPort = kLegacyCommandPort);
    ~GenericDevice();
    GenericDevice(const GenericDevice &) = delete;
    GenericDevice &operator=(const GenericDevice &) = delete;

    // The record of a scanner given by address (tavi://, orva20://, usb://), its host already
    // resolved to `networkAddress`: an ORVA-20 on the LAN gets its data port when opened.
    static GenericDeviceInfo infoFor(const DeviceAddress &address, uint32_t networkAddress);
    // The other way round: the address that names the scanner of `info` (tavi://, orva20://,
    // usb://), as `quillon-cli` takes and prints it.
    static DeviceAddress addressOf(const GenericDeviceInfo &info);

    const GenericDeviceInfo &info() const { return info_; }
    DeviceFamily family() const { return info_.family(); }
    // Null for the other family.
    orva20_sdk::Device *legacyDevice() const { return legacyDevice_.get(); }
    tavi_sdk::Device *taviDevice() const { return taviDevice_.get(); }
    std::shared_ptr<tavi_sdk::Device> sharedTaviDevice() const { return taviDevice_; }

    // Opens for streaming. Newer family: connects (with the data channel when the scanner
    // sends datagrams) and starts streaming; a device that will not stream is closed again.
    // Older family: opens the transport (an address-given LAN scanner is first asked for its
    // data port). A new stream: the health's block numbers start afresh.
    bool open();
    // The same for a stream that takes over from another of this program, which lets go of
    // the older family's fixed LAN data port, or its USB interface, within one of its reads:
    // while the port or the interface is taken and `keepTrying` holds, the open is tried again
    // every kBusyPortRetryMs for up to kBusyPortWaitMs, then fails as open() does.
    bool open(const std::atomic<bool> &keepTrying);
    static constexpr int kBusyPortWaitMs = 2000;
    static constexpr int kBusyPortRetryMs = 50;
    // Opens for requests only: the newer family without its data channel, the older family on
    // any free data port and only once the scanner answered a request (UDP has no
    // connection), so that a program streaming the same scanner is not disturbed.
    bool openForRequests();
    // Unless failed, the newer family is told to stop streaming first.
    void close(bool failed);
    bool isOpen() const { return open_; }
    // Whether the last open got as far as the scanner answering (a connection, or an answer
    // over UDP), even if it then failed (streaming refused): a scanner that is there.
    bool answeredLastOpen() const { return answered_; }

    // Newer family: how long each request and each block read waits (default 3000 ms).
    // Older family: the longest wait for one scan packet (default 3000 ms). A block read that
    // times out is tried again until the stall time has passed, so shorter waits only make a
    // stop request felt sooner.
    void setReadTimeout(int ms);

    // Scan thread. Fills one complete scan; with `keepReading`, looked at before every block,
    // a stop is felt within one block's wait even from a scanner that sends blocks for ever
    // without completing a scan. Blocks are counted in health().
    ReadOutcome readScan(LaserScan &scan, const std::atomic<bool> &keepReading);
    // The same as a bool: true only for a complete scan, false for every other outcome.
    bool readLaserScan(LaserScan &scan);
    bool readLaserScan(LaserScan &scan, const std::atomic<bool> &keepReading);
    // Of the last complete scan; scan thread.
    const ScanArrival &lastArrival() const { return arrival_; }
    // The newer family's clock model, fed by every block; it starts afresh with each open and
    // keeps the counter's learned unit. Scan thread.
    DeviceClock &clock() { return clock_; }

    // The stream's health over every open since construction; any thread.
    ScanHealth::Snapshot healthSnapshot(bool withMedian = true) const;
    // Model, serial number and (newer family) firmware version of an open device; what the
    // scanner does not say stays empty. The older family reports no model: it is known from
    // how the scanner is attached. A scanner that let one request time out is not asked the
    // next, so a silent one holds the caller for one time-out, not one per request.
    void queryIdentity(std::string &model, std::string &serial, std::string &firmware);
    // The same on the scan thread, between two reads: asked only while `keepAsking` holds, and
    // a scanner that let one request time out is not asked the next. True when every request
    // was answered. The time spent asking does not count as a stall of the stream.
    bool queryIdentity(std::string &model, std::string &serial, std::string &firmware,
                       const std::atomic<bool> &keepAsking);
    // Its parts, one request each (the older family's model none; its serial number is asked
    // once), empty when not said: for a caller that needs only one.
    std::string queryModel();
    std::string querySerial();

    // Why the last open, read or reboot failed, e.g. "connection refused" or "stream stalled:
    // no scan for 3 s"; empty before the first failure. Written by whichever thread failed:
    // read it on the GUI thread once the scan thread has been joined.
    const std::string &lastFailure() const { return lastFailure_; }

    // Sends the family's reboot request; a closed device is opened for it and closed again
    // (nothing streams). False, with the reason in `failure`, when the scanner cannot be
    // reached or (older family) does not acknowledge the request.
    bool reboot(std::string &failure);

    static constexpr uint16_t kLegacyCommandPort = 8200;

private:
    // `keepTrying`: null, or as open(keepTrying) takes it.
    bool openDevice(bool stream, const std::atomic<bool> *keepTrying = nullptr);
    bool openFamily(bool stream, const std::atomic<bool> *keepTrying);
    bool openLegacy(bool stream, const std::atomic<bool> *keepTrying);
    ReadOutcome readTavi(LaserScan &scan, const std::atomic<bool> &keepReading);
    ReadOutcome readLegacy(LaserScan &scan, const std::atomic<bool> &keepReading);
    void stampScan();

    GenericDeviceInfo info_;
    const uint16_t legacyCommandPort_;
    std::unique_ptr<orva20_sdk::Device> legacyDevice_;
    std::shared_ptr<tavi_sdk::Device> taviDevice_;
    bool open_ = false;
    bool answered_ = false;
    int legacyPacketTimeoutMs_;
    std::string lastFailure_;
    std::string legacySerial_;  // once the scanner said it
    ScanHealth health_;
    DeviceClock clock_;
    // When the last scan completed (or the stream started): the stall rule counts from it.
    std::chrono::steady_clock::time_point lastComplete_{};
    ScanArrival arrival_;
};
