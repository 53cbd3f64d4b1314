/*
 * Turns the blocks of a device into whole scans on the calling thread, with one blocking loop per
 * scanner family. Each loop lends a `read` callback to the scan assembler, which pulls blocks
 * through it while the callback updates health, arrival times and the silence timer. The callback
 * also leaves its outcome in captured variables, `failure` and `stalled`; after an assembly that
 * gave no scan, the loop looks at these to choose between ending with a sentence and going on. An
 * empty string means that `stop` ended the loop.
 */
#include "core/scanners/StreamReaders.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "core/FailureReason.h"
#include "core/LaserScan.h"
#include "core/ScanAssembly.h"
#include "core/ScanHealth.h"
#include "sdk/orva20/device/Device.h"
#include "sdk/orva20/packets/ScanPacket.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/device/ScanBlock.h"

namespace {

// How long one read of the older family waits before looking at the stop flag again.
constexpr std::uint32_t kLegacyReadSliceMs = 200;

// Wall clock, as DeviceClock and the scan stamps need it. It may step, so Silence measures with
// the steady clock instead.
int64_t realtimeNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Tells when the stream has been silent too long: no block that passed its check for
// `seconds` (0: never).
class Silence {
public:
    explicit Silence(double seconds) : seconds_(seconds) {}
    void heard() { last_ = std::chrono::steady_clock::now(); }
    bool tooLong() const {
        return seconds_ > 0 &&
               std::chrono::duration<double>(std::chrono::steady_clock::now() - last_).count() >=
                   seconds_;
    }
    std::string sentence() const {
        char text[64];
        // Gives the configured limit, not the time measured: 3 becomes "no scan for 3.0 s".
        std::snprintf(text, sizeof text, "no scan for %.1f s", seconds_);
        return text;
    }

private:
    double seconds_;
    // Counting starts at construction, so a device that never delivers a block runs into the limit
    // too.
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace

std::string readTaviStream(tavi_sdk::Device &device, ScanHealth &health, DeviceClock &clock,
                           const std::atomic<bool> &stop, const ScanObserver &onScan,
                           double stallSeconds) {
    LaserScan scan;
    ScanArrival arrival;
    arrival.clocked = true;
    Silence silence(stallSeconds);
    int failure = tavi_sdk::RESULT_OK;
    bool stalled = false;
    // Keeps reading through time-outs and invalid blocks; it returns only for a good block, a
    // lasting failure, a stall or `stop`.
    auto read = [&](tavi_sdk::ScanBlock &block) {
        while (!stop.load()) {
            const int result = device.readScanBlock(block);
            if (result == tavi_sdk::RESULT_OK) {
                silence.heard();
                // Taken once, so that the clock model and the arrival record speak of the same
                // instant.
                const int64_t now = realtimeNs();
                const DeviceClock::Reading time = clock.onBlock(block.timestamp, now);
                if (time.timed) {
                    health.onBlock(block.block, time.seconds);
                } else {
                    health.onBlock(block.block);
                }
                // Later blocks leave the arrival alone, so the observer gets the times of the
                // scan's start.
                if (block.block == 0) {
                    arrival.firstBlock = time;
                    arrival.firstBlockRealtimeNs = now;
                }
                return result;
            }
            // Counted, but not as heard: a stream of nothing but invalid blocks still ends as a
            // stall.
            if (result == tavi_sdk::RESULT_PROTOCOL_ERROR) {
                health.onInvalidBlock();
            } else if (result != tavi_sdk::RESULT_TIMED_OUT) {
                failure = result;
                return result;
            }
            if (silence.tooLong()) {
                stalled = true;
                return static_cast<int>(tavi_sdk::RESULT_TIMED_OUT);
            }
        }
        // Stopped: `failure` and `stalled` stay unset, so the outer loop ends with an empty
        // string.
        return static_cast<int>(tavi_sdk::RESULT_FAILED);
    };
    try {
        while (!stop.load()) {
            if (scan_assembly::assembleTaviScan<tavi_sdk::ScanBlock>(read, scan)) {
                health.onScan(scan, ScanHealth::Clock::now());
                if (onScan) {
                    // The observer gets a pointer to a local that the next assembly reuses; it
                    // must copy what it wants to keep.
                    onScan(&scan, arrival);
                }
            } else if (failure != tavi_sdk::RESULT_OK) {
                return failure == tavi_sdk::RESULT_CONNECTION_LOST
                           ? std::string(failure_reason::kConnectionClosed)
                           : "reading scan blocks failed (result " + std::to_string(failure) + ")";
            } else if (stalled) {
                // The second look at `stop` keeps a scan cut short by stopping from being reported
                // as lost.
                return silence.sentence();
            } else if (onScan && !stop.load()) {
                onScan(nullptr, ScanArrival{});
            }
            // Otherwise a block did not fit the scan it came in; the next block 0 starts over.
        }
    } catch (const std::exception &e) {
        // Exceptions thrown by the observer end up here as well, since it runs inside the loop.
        return std::string("reading scan blocks failed: ") + e.what();
    }
    return std::string();
}

std::string readLegacyStream(orva20_sdk::Device &device, ScanHealth &health,
                             const std::atomic<bool> &stop, const ScanObserver &onScan,
                             double stallSeconds) {
    LaserScan scan;
    // `clocked` stays false: this family passes through no DeviceClock, so only the host's arrival
    // time is filled in.
    ScanArrival arrival;
    Silence silence(stallSeconds);
    orva20_sdk::Status failure = orva20_sdk::Status::Success;
    bool stalled = false;
    auto read = [&](orva20_sdk::ScanPacket &packet, int) {
        while (!stop.load()) {
            const orva20_sdk::Status status = device.readScanPacket(packet, kLegacyReadSliceMs);
            if (status == orva20_sdk::Status::Success) {
                // Valid or not, the packet goes back to the assembler, which has its own limit for
                // invalid ones; only valid ones reset the silence timer.
                if (packet.isValid()) {
                    silence.heard();
                    health.onBlock(packet.blockIndex());
                    if (packet.blockIndex() == 0) {
                        arrival.firstBlockRealtimeNs = realtimeNs();
                    }
                } else {
                    health.onInvalidBlock();
                }
                return 0;
            }
            if (status != orva20_sdk::Status::Timeout) {
                failure = status;
                return static_cast<int>(status);
            }
            // Reached after a time-out only. With a limit of 3 s and full slices of 200 ms, that
            // is about fifteen empty slices in a row.
            if (silence.tooLong()) {
                stalled = true;
                return static_cast<int>(orva20_sdk::Status::Timeout);
            }
        }
        return static_cast<int>(orva20_sdk::Status::Timeout);
    };
    try {
        while (!stop.load()) {
            if (scan_assembly::assembleLegacyScan<orva20_sdk::ScanPacket>(read, scan)) {
                health.onScan(scan, ScanHealth::Clock::now());
                if (onScan) {
                    onScan(&scan, arrival);
                }
            } else if (failure != orva20_sdk::Status::Success) {
                // A lost device gets its own wording; other statuses are given by number.
                return failure == orva20_sdk::Status::NoDevice
                           ? std::string("the USB device is gone")
                           : "reading scan packets failed (status " +
                                 std::to_string(static_cast<int>(failure)) + ")";
            } else if (stalled) {
                return silence.sentence();
            } else if (onScan && !stop.load()) {
                onScan(nullptr, ScanArrival{});  // a scan lost: a gap in the recording's numbers
            }
            // Otherwise five invalid packets in a row or a packet that did not fit; go on.
        }
    } catch (const std::exception &e) {
        return std::string("reading scan packets failed: ") + e.what();
    }
    return std::string();
}
