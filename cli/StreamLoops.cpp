/*
 * Runs the blocking read loop for each scanner family and turns single reads into whole scans. A
 * `read` lambda waits for one usable block or packet and counts it in `health`; the assembly
 * template calls it until a scan is complete or lost, and the outer loop passes the result to
 * `health` and `onScan`. The lambda and the loop share `failure`: once it is set, the loop ends
 * with a sentence, while a scan that merely failed to assemble lets it go on. An empty string
 * means that `stop` ended the stream.
 */
#include "cli/StreamLoops.h"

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

}  // namespace

std::string readTaviStream(tavi_sdk::Device &device, ScanHealth &health,
                           const std::atomic<bool> &stop, const ScanObserver &onScan) {
    LaserScan scan;
    uint64_t firstBlockTimestamp = 0;
    int failure = tavi_sdk::RESULT_OK;
    // Returns on a good block, a lasting failure or `stop`. A timeout or a protocol error is
    // retried in here, so neither ends the scan being assembled by itself.
    auto read = [&](tavi_sdk::ScanBlock &block) {
        while (!stop.load()) {
            const int result = device.readScanBlock(block);
            if (result == tavi_sdk::RESULT_OK) {
                health.onBlock(block.block, block.timestamp);
                // Block 0 opens a scan, so its timestamp is kept here until the whole scan is
                // handed to `onScan`.
                if (block.block == 0) {
                    firstBlockTimestamp = block.timestamp;
                }
                return result;
            }
            if (result == tavi_sdk::RESULT_PROTOCOL_ERROR) {
                health.onInvalidBlock();
            } else if (result != tavi_sdk::RESULT_TIMED_OUT) {
                failure = result;
                return result;
            }
        }
        // Reached when `stop` is set. The non-OK result makes the assembly give up, and `failure`
        // stays OK, so the shutdown isn't taken for a device error.
        return static_cast<int>(tavi_sdk::RESULT_FAILED);
    };
    try {
        while (!stop.load()) {
            if (scan_assembly::assembleTaviScan<tavi_sdk::ScanBlock>(read, scan)) {
                health.onScan(scan, ScanHealth::Clock::now());
                if (onScan) {
                    onScan(&scan, &firstBlockTimestamp);
                }
            } else if (failure != tavi_sdk::RESULT_OK) {
                return failure == tavi_sdk::RESULT_CONNECTION_LOST
                           ? std::string(failure_reason::kConnectionClosed)
                           : "reading scan blocks failed (result " + std::to_string(failure) + ")";
            } else if (onScan && !stop.load()) {
                // The second look at `stop` keeps the scan that a shutdown interrupts from being
                // reported as lost.
                onScan(nullptr, nullptr);
            }
            // Otherwise a block did not fit the scan it came in; the next block 0 starts over.
        }
    } catch (const std::exception &e) {
        // An exception from the device, the assembly or `onScan` becomes the returned sentence,
        // since it must not leave the reading thread.
        return std::string("reading scan blocks failed: ") + e.what();
    }
    return std::string();
}

std::string readLegacyStream(orva20_sdk::Device &device, ScanHealth &health,
                             const std::atomic<bool> &stop, const ScanObserver &onScan) {
    LaserScan scan;
    orva20_sdk::Status failure = orva20_sdk::Status::Success;
    // The wait that the assembly asks for is ignored: reads last 200 ms each and repeat through
    // silence, so `stop` is noticed within about one slice.
    auto read = [&](orva20_sdk::ScanPacket &packet, int) {
        while (!stop.load()) {
            const orva20_sdk::Status status = device.readScanPacket(packet, kLegacyReadSliceMs);
            if (status == orva20_sdk::Status::Success) {
                if (packet.isValid()) {
                    health.onBlock(packet.blockIndex());
                } else {
                    health.onInvalidBlock();
                }
                // An invalid packet also returns 0, unlike a TAVI protocol error, because the
                // assembly judges invalid packets itself.
                return 0;
            }
            if (status != orva20_sdk::Status::Timeout) {
                failure = status;
                return static_cast<int>(status);
            }
        }
        return static_cast<int>(orva20_sdk::Status::Timeout);
    };
    try {
        while (!stop.load()) {
            if (scan_assembly::assembleLegacyScan<orva20_sdk::ScanPacket>(read, scan)) {
                health.onScan(scan, ScanHealth::Clock::now());
                if (onScan) {
                    onScan(&scan, nullptr);
                }
            } else if (failure != orva20_sdk::Status::Success) {
                return failure == orva20_sdk::Status::NoDevice
                           ? std::string("the USB device is gone")
                           : "reading scan packets failed (status " +
                                 std::to_string(static_cast<int>(failure)) + ")";
            } else if (onScan && !stop.load()) {
                onScan(nullptr, nullptr);  // a scan lost: a gap in the recording's numbers
            }
            // Otherwise five invalid packets in a row or a packet that did not fit; go on.
        }
    } catch (const std::exception &e) {
        return std::string("reading scan packets failed: ") + e.what();
    }
    return std::string();
}
