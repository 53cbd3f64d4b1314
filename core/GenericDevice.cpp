/*
 * Puts one interface over the two scanner libraries: the constructor creates the device of one
 * family, and the other methods branch on which pointer is set. A scanner is opened, read scan by
 * scan and closed; for the newer family, opening also starts the stream. Failed opens and reads
 * leave their reason in lastFailure_, while reboot hands its reason to the caller. Library
 * exceptions during open and read are turned into ordinary failures.
 */
#include "core/GenericDevice.h"

#include <exception>

#include "core/FailureReason.h"
#include "core/LaserScan.h"
#include "core/ScanAssembly.h"
#include "sdk/orva20/device/Device.h"
#include "sdk/orva20/packets/ScanPacket.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/tavi/ResultCode.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/device/ScanBlock.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/transport/NetworkLocation.h"

GenericDevice::GenericDevice(const GenericDeviceInfo &info) : info_(info) {
    if (info_.family() == Tavi) {
        const tavi_sdk::Location *location =
            info_.taviInfo() ? info_.taviInfo()->location() : nullptr;
        const auto *network = dynamic_cast<const tavi_sdk::NetworkLocation *>(location);
        // A location that is missing or not a network one is replaced by a default
        // NetworkLocation, so a Tavi scanner always has a device object and trouble shows up when
        // it is opened.
        taviDevice_ =
            std::make_shared<tavi_sdk::Device>(network ? *network : tavi_sdk::NetworkLocation());
    } else if (info_.legacyInfo()) {
        legacyDevice_ = std::make_unique<orva20_sdk::Device>(info_.legacyInfo()->location());
    }
}

// Defined here, where the headers of both device types are included and the types are complete for
// destruction.
GenericDevice::~GenericDevice() = default;

bool GenericDevice::open() {
    try {
        return openDevice();
    } catch (const std::exception &e) {
        // A library that cannot get a system resource (a thread, a descriptor) fails the open.
        lastFailure_ = std::string("library error: ") + e.what();
        return false;
    }
}

bool GenericDevice::openDevice() {
    if (taviDevice_) {
        const int connected = taviDevice_->open();
        if (connected != tavi_sdk::RESULT_OK) {
            lastFailure_ = failure_reason::forTaviConnect(connected, taviDevice_->timeout());
            return false;
        }
        const int streaming = taviDevice_->startStreaming();
        if (streaming != tavi_sdk::RESULT_OK) {
            lastFailure_ = failure_reason::forTaviResult(streaming);
            // The connection was made but carries no stream; it is closed so that a failed open
            // leaves no session behind.
            taviDevice_->close();
            return false;
        }
        // Set only once both the connection and the stream are up.
        open_ = true;
        return true;
    }
    if (!legacyDevice_) {
        return false;
    }
    const orva20_sdk::Status status = legacyDevice_->open();
    if (status != orva20_sdk::Status::Success) {
        lastFailure_ = failure_reason::forLegacyStatus(static_cast<int>(status));
        // An error_code tests true when it holds an error, so the system's own text is added only
        // if there is one.
        if (const std::error_code error = legacyDevice_->openError()) {
            lastFailure_ += ": " + error.message();  // e.g. "Too many open files"
        }
        return false;
    }
    open_ = true;
    return true;
}

// Works on an open or a closed scanner; a connection made just for the request is closed again,
// and open_ keeps its value. For the newer family true means the request was issued, for the older
// one that the scanner acknowledged it.
bool GenericDevice::reboot(std::string &failure) {
    if (taviDevice_) {
        // Closed means not streaming: a connection of its own carries the request.
        const bool temporary = !taviDevice_->isOpened();
        if (temporary) {
            const int connected = taviDevice_->open();
            if (connected != tavi_sdk::RESULT_OK) {
                failure = failure_reason::forTaviConnect(connected, taviDevice_->timeout());
                return false;
            }
        }
        taviDevice_->reboot();
        if (temporary) {
            taviDevice_->close();
        }
        return true;
    }
    if (!legacyDevice_) {
        failure = "no device";
        return false;
    }
    // The legacy branch goes by this object's own flag, where the branch above asks the device.
    const bool temporary = !open_;
    if (temporary) {
        const orva20_sdk::Status status = legacyDevice_->open();
        if (status != orva20_sdk::Status::Success) {
            failure = failure_reason::forLegacyStatus(static_cast<int>(status));
            return false;
        }
    }
    const bool acknowledged = legacyDevice_->reboot();
    if (temporary) {
        legacyDevice_->close();
    }
    // The library call only says yes or no, so a missing acknowledgement is worded as a time-out.
    if (!acknowledged) {
        failure = failure_reason::forLegacyStatus(static_cast<int>(orva20_sdk::Status::Timeout));
    }
    return acknowledged;
}

void GenericDevice::close(bool failed) {
    open_ = false;
    if (taviDevice_) {
        // After a failure the stop request is skipped and just the connection is closed.
        if (!failed) {
            taviDevice_->stopStreaming();
        }
        taviDevice_->close();
    } else if (legacyDevice_) {
        legacyDevice_->close();
    }
}

bool GenericDevice::readLaserScan(LaserScan &scan) {
    // The flag never turns false, so this form returns only with a scan or a failure.
    const std::atomic<bool> always(true);
    return readLaserScan(scan, always);
}

// The assembler pulls blocks through the lambda until it has a scan, a read fails or `keepReading`
// turns false. The lambda stores each result before returning it, which keeps the last code
// available here after the assembler has reduced everything to true or false.
bool GenericDevice::readLaserScan(LaserScan &scan, const std::atomic<bool> &keepReading) {
    const auto reading = [&keepReading] { return keepReading.load(); };
    // The last result of the family's block read, so that a failed read can say why.
    int result = 0;
    try {
        if (taviDevice_) {
            tavi_sdk::Device &device = *taviDevice_;
            if (scan_assembly::assembleTaviScan<tavi_sdk::ScanBlock>(
                    [&device, &result](tavi_sdk::ScanBlock &block) {
                        return result = device.readScanBlock(block);
                    },
                    scan, reading)) {
                return true;
            }
            // Tested before lastFailure_ is written, so a stop leaves the earlier reason
            // untouched.
            if (!keepReading.load()) {
                return false;  // stopped by the caller: no failure to explain
            }
            // The order matters: a time-out here means the stream stalled, not that a request went
            // unanswered, and RESULT_FAILED would otherwise read "connection failed". A result of
            // 0 means the last block read succeeded but the blocks made no valid scan.
            lastFailure_ = result == tavi_sdk::RESULT_TIMED_OUT
                               ? failure_reason::stalled(device.timeout())
                           : result == tavi_sdk::RESULT_FAILED ? "connection lost"
                           : result != 0 ? failure_reason::forTaviResult(result)
                                         : failure_reason::kInvalidScanData;
            return false;
        }
        if (legacyDevice_) {
            orva20_sdk::Device &device = *legacyDevice_;
            if (scan_assembly::assembleLegacyScan<orva20_sdk::ScanPacket>(
                    [&device, &result](orva20_sdk::ScanPacket &packet, int timeoutMs) {
                        // Cast to int so that both families share `result`.
                        return result = static_cast<int>(device.readScanPacket(packet, timeoutMs));
                    },
                    scan, reading)) {
                return true;
            }
            if (!keepReading.load()) {
                return false;  // stopped by the caller: no failure to explain
            }
            // The stall is reported with the assembler's packet time-out, not with a time-out of
            // the device as above.
            lastFailure_ = result == static_cast<int>(orva20_sdk::Status::Timeout)
                               ? failure_reason::stalled(scan_assembly::kLegacyPacketTimeoutMs)
                           : result != 0 ? failure_reason::forLegacyStatus(result)
                                         : failure_reason::kInvalidScanData;
            return false;
        }
    } catch (const std::exception &e) {
        // A library failure during the read is a failed read like any other.
        lastFailure_ = std::string("library error: ") + e.what();
    }
    // Reached when there is no device, or after an exception was caught.
    return false;
}
