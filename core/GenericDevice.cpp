/*
 * Puts one interface over the two scanner libraries: opening for streaming or for requests only,
 * identification, reboot, and reading scan by scan. At most one of taviDevice_ and legacyDevice_
 * is set, and the methods branch on which. A read passes from readLaserScan() through readScan()
 * to the family's reader, which hands blocks to the assembler while noting them in health_ and
 * arrival_; stampScan() then dates the complete scan. Failures leave their text in lastFailure_.
 * The stall time counts from lastComplete_, which a streaming open sets, so that open has to come
 * before the first read.
 */
#include "core/GenericDevice.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "core/FailureReason.h"
#include "core/HostAddress.h"
#include "core/Ipv4Text.h"
#include "core/LaserScan.h"
#include "core/ScanAssembly.h"
#include "sdk/orva20/device/Device.h"
#include "sdk/orva20/device/ModelName.h"
#include "sdk/orva20/packets/ScanPacket.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/orva20/transport/UsbLocation.h"
#include "sdk/tavi/ResultCode.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/device/ScanBlock.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/transport/NetworkLocation.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall clock, for stamps. Deadlines use the steady Clock instead, which does not jump when the
// system time is set.
int64_t realtimeNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A LAN scanner given by address: its data port is not known until it is asked.
bool dataPortUnknown(const orva20_sdk::Location &location) {
    // The cast gives null for a USB location, which has no port to ask for. Port 0 is what
    // infoFor() puts in for a scanner given by address.
    const auto *lan = dynamic_cast<const orva20_sdk::LanLocation *>(&location);
    return lan != nullptr && lan->port() == 0;
}

}  // namespace

GenericDevice::GenericDevice(const GenericDeviceInfo &info, uint16_t legacyCommandPort)
    : info_(info),
      legacyCommandPort_(legacyCommandPort),
      legacyPacketTimeoutMs_(scan_assembly::kLegacyPacketTimeoutMs),
      health_(info.family() == Tavi ? scan_assembly::kTaviBlocksPerScan
                                    : scan_assembly::kLegacyBlocksPerScan,
              ScanHealth::Clock::now()) {
    if (info_.family() == Tavi) {
        const tavi_sdk::Location *location =
            info_.taviInfo() ? info_.taviInfo()->location() : nullptr;
        const auto *network = dynamic_cast<const tavi_sdk::NetworkLocation *>(location);
        // Without a network location the device is still created, on a default one, so taviDevice_
        // is set for every record of the newer family and the branches on it hold.
        taviDevice_ =
            std::make_shared<tavi_sdk::Device>(network ? *network : tavi_sdk::NetworkLocation());
    } else if (info_.legacyInfo()) {
        // A record that has neither kind of information leaves both pointers null; openFamily()
        // and readScan() then report kNoDevice.
        legacyDevice_ = std::make_unique<orva20_sdk::Device>(info_.legacyInfo()->location(),
                                                             legacyCommandPort_);
    }
}

// Defaulted here, where the device classes are complete: a unique_ptr needs that to delete its
// object.
GenericDevice::~GenericDevice() = default;

// The host text is not read: the caller passes the address already resolved. Kinds other than Tavi
// and Usb end as a LAN location, a Name included, so a name has to be looked up beforehand.
GenericDeviceInfo GenericDevice::infoFor(const DeviceAddress &address, uint32_t networkAddress) {
    if (address.kind == DeviceAddress::Kind::Tavi) {
        const tavi_sdk::NetworkLocation location(networkAddress, networkOrderPort(address.port));
        return GenericDeviceInfo(tavi_sdk::DeviceInfo(std::string(), &location));
    }
    if (address.kind == DeviceAddress::Kind::Usb) {
        return GenericDeviceInfo(
            orva20_sdk::DeviceInfo(orva20_sdk::UsbLocation(address.bus, address.address)));
    }
    // Port 0 marks the data port as unknown, which makes a streaming open ask the scanner for it.
    // The command port is not part of the location; the constructor takes it separately.
    return GenericDeviceInfo(orva20_sdk::DeviceInfo(orva20_sdk::LanLocation(networkAddress, 0)));
}

DeviceAddress GenericDevice::addressOf(const GenericDeviceInfo &info) {
    // Starts as a Name with empty text, which is what a record with no recognised location
    // returns.
    DeviceAddress address;
    if (const tavi_sdk::DeviceInfo *tavi = info.taviInfo()) {
        address.kind = DeviceAddress::Kind::Tavi;
        address.port = DeviceAddress::kTaviDefaultPort;
        if (const auto *network =
                dynamic_cast<const tavi_sdk::NetworkLocation *>(tavi->location())) {
            address.host = network->addressString();
            address.port = network->hostPort();
        }
    } else if (const orva20_sdk::DeviceInfo *legacy = info.legacyInfo()) {
        if (const auto *usb = dynamic_cast<const orva20_sdk::UsbLocation *>(&legacy->location())) {
            address.kind = DeviceAddress::Kind::Usb;
            address.bus = usb->busNumber();
            address.address = usb->deviceAddress();
        } else if (const auto *lan =
                       dynamic_cast<const orva20_sdk::LanLocation *>(&legacy->location())) {
            address.kind = DeviceAddress::Kind::Legacy;
            address.host = dottedQuad(lan->address());
            // The location's own port is the data port, not the one requests go to, so the default
            // command port is given.
            address.port = DeviceAddress::kLegacyDefaultPort;
        }
    }
    return address;
}

// The scanner's clock where it has one; else the first block's arrival, kept rising.
void GenericDevice::stampScan() {
    // With a last stamp of 5000 and an arrival at 4000, as after the wall clock was set back, the
    // result is 5001: stamps taken from arrivals strictly rise.
    arrival_.stampNs = arrival_.clocked
                           ? clock_.scanStamp(arrival_.firstBlock)
                           : std::max(arrival_.firstBlockRealtimeNs, arrival_.stampNs + 1);
}

bool GenericDevice::open() {
    return openDevice(true);
}

// The flag matters to the older family alone, where openLegacy() retries a busy port; clearing it
// ends the retries.
bool GenericDevice::open(const std::atomic<bool> &keepTrying) {
    return openDevice(true, &keepTrying);
}

bool GenericDevice::openForRequests() {
    return openDevice(false);
}

bool GenericDevice::openDevice(bool stream, const std::atomic<bool> *keepTrying) {
    try {
        return openFamily(stream, keepTrying);
    } catch (const std::exception &e) {
        // A library that cannot get a system resource (a thread, a descriptor) fails the open.
        lastFailure_ = failure_reason::libraryError(e.what());
        return false;
    }
}

bool GenericDevice::openFamily(bool stream, const std::atomic<bool> *keepTrying) {
    // Cleared first, so that a failed open does not keep the answer of an earlier one.
    answered_ = false;
    if (taviDevice_) {
        // The qualified name calls the base class's open() directly, so a request-only open
        // bypasses the version that a streaming open uses.
        const int connected = stream ? taviDevice_->open() : taviDevice_->DeviceBase::open();
        if (connected != tavi_sdk::RESULT_OK) {
            lastFailure_ = failure_reason::forTaviConnect(connected, taviDevice_->timeout());
            return false;
        }
        // The connection itself shows that the scanner is there, so this stays true even when it
        // then refuses to stream.
        answered_ = true;
        if (stream) {
            const int streaming = taviDevice_->startStreaming();
            if (streaming != tavi_sdk::RESULT_OK) {
                lastFailure_ = failure_reason::forTaviResult(streaming);
                // open_ is not set yet and the caller sees a failure, so the connection is given
                // up here.
                taviDevice_->close();
                return false;
            }
            // Health, clock and stall time start afresh, so the time between two streams does not
            // count as a stall.
            health_.restart();
            clock_.restart();
            lastComplete_ = Clock::now();
        }
        open_ = true;
        return true;
    }
    if (!legacyDevice_) {
        lastFailure_ = failure_reason::kNoDevice;
        return false;
    }
    return openLegacy(stream, keepTrying);
}

bool GenericDevice::openLegacy(bool stream, const std::atomic<bool> *keepTrying) {
    orva20_sdk::Status status = orva20_sdk::Status::Success;
    // Leaves the code in status as well as the text in lastFailure_: the retry loop below has to
    // tell Busy from the other failures.
    auto opened = [this, &status] {
        status = legacyDevice_->open();
        if (status == orva20_sdk::Status::Success) {
            return true;
        }
        lastFailure_ = failure_reason::forLegacyStatus(static_cast<int>(status));
        if (const std::error_code error = legacyDevice_->openError()) {
            lastFailure_ += ": " + error.message();  // e.g. "Too many open files"
        }
        return false;
    };
    // info_ keeps port 0; only legacyDevice_ is rebuilt with the port learned. The test therefore
    // holds again at the next open, and a scanner set to another port in between is still found.
    if (stream && dataPortUnknown(info_.legacyInfo()->location())) {
        // The scanner sends its scans to the data port it is set to: ask it on a free port,
        // then listen on that one. Asked at every open, so that a scanner that does not answer
        // fails the open rather than the first read.
        legacyDevice_ = std::make_unique<orva20_sdk::Device>(info_.legacyInfo()->location(),
                                                             legacyCommandPort_);
        if (!opened()) {
            return false;
        }
        uint16_t port = 0;
        answered_ = legacyDevice_->getDataChannelPort(port);
        // Closed before the answer is looked at, so that both ways on release the socket.
        legacyDevice_->close();
        if (!answered_) {
            lastFailure_ =
                failure_reason::forLegacyStatus(static_cast<int>(orva20_sdk::Status::Timeout));
            return false;
        }
        // The static_cast is valid because dataPortUnknown() has just found a LanLocation by
        // dynamic_cast.
        const auto &lan =
            static_cast<const orva20_sdk::LanLocation &>(info_.legacyInfo()->location());
        legacyDevice_ = std::make_unique<orva20_sdk::Device>(
            orva20_sdk::LanLocation(lan.address(), port), legacyCommandPort_);
    }
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(kBusyPortWaitMs);
    // One attempt is made in any case. More follow only for a busy port, with a flag given and
    // still set, and before giveUp; any other failure returns at once with the text that opened()
    // left.
    while (!opened()) {
        if (!keepTrying || status != orva20_sdk::Status::Busy || !*keepTrying ||
            Clock::now() >= giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kBusyPortRetryMs));
    }
    if (!stream) {
        // UDP has no connection: the scanner is there when it answers.
        std::string serial;
        if (!legacyDevice_->getSerialNumber(serial)) {
            legacyDevice_->close();
            lastFailure_ =
                failure_reason::forLegacyStatus(static_cast<int>(orva20_sdk::Status::Timeout));
            return false;
        }
        // Kept so that querySerial() need not ask for it a second time.
        legacySerial_ = untilZero(serial);
    } else {
        health_.restart();
        lastComplete_ = Clock::now();
    }
    // A discovered LAN or USB scanner opens without a request: taken as there.
    answered_ = true;
    open_ = true;
    return true;
}

// For the newer family this is also the time that a failed connection quotes. For the older one it
// limits a single packet wait, which readLegacy() further cuts to what remains of the stall time.
void GenericDevice::setReadTimeout(int ms) {
    if (taviDevice_) {
        taviDevice_->setTimeout(ms);
    }
    legacyPacketTimeoutMs_ = ms;
}

bool GenericDevice::reboot(std::string &failure) {
    // Closed means not streaming: a connection of its own carries the request.
    const bool temporary = !open_;
    // Without any device this open fails, so the code below can count on one of the two pointers
    // being set.
    if (temporary && !openForRequests()) {
        failure = lastFailure_;
        return false;
    }
    bool acknowledged = true;
    if (taviDevice_) {
        taviDevice_->reboot();  // not answered: the scanner restarts
    } else {
        acknowledged = legacyDevice_->reboot();
    }
    if (temporary) {
        // Passing true skips the stop request: this connection never started a stream, and the
        // scanner is restarting.
        close(true);
    }
    if (!acknowledged) {
        // The older library only says yes or no here, so a refusal is worded like a missing
        // answer.
        failure = failure_reason::forLegacyStatus(static_cast<int>(orva20_sdk::Status::Timeout));
    }
    return acknowledged;
}

void GenericDevice::close(bool failed) {
    open_ = false;
    if (taviDevice_) {
        // The stop request needs a connection that still works, so it is left out after a failure.
        // The older family is closed without one either way.
        if (!failed) {
            taviDevice_->stopStreaming();
        }
        taviDevice_->close();
    } else if (legacyDevice_) {
        legacyDevice_->close();
    }
}

void GenericDevice::queryIdentity(std::string &model, std::string &serial, std::string &firmware) {
    // A flag that nobody clears: these queries cannot be stopped from outside.
    const std::atomic<bool> always(true);
    queryIdentity(model, serial, firmware, always);
}

std::string GenericDevice::queryModel() {
    std::string model;
    if (taviDevice_) {
        taviDevice_->queryModel(model);
    } else if (legacyDevice_) {
        // Derived from the kind of location, without a request, so it needs neither an open device
        // nor an answer.
        model = orva20_sdk::modelName(
            dynamic_cast<const orva20_sdk::UsbLocation *>(&legacyDevice_->location()) != nullptr);
    }
    return model;
}

std::string GenericDevice::querySerial() {
    std::string serial;
    if (taviDevice_) {
        taviDevice_->querySerial(serial);
    } else if (legacyDevice_) {
        std::string text;
        // Asked only while no serial number is known; a failed request leaves it empty, so the
        // next call asks again.
        if (legacySerial_.empty() && legacyDevice_->getSerialNumber(text)) {
            legacySerial_ = untilZero(text);
        }
        serial = legacySerial_;
    }
    return serial;
}

// A scanner that let one request time out is not asked the next: each would wait as long.
bool GenericDevice::queryIdentity(std::string &model, std::string &serial, std::string &firmware,
                                  const std::atomic<bool> &keepAsking) {
    bool answered = true;
    if (taviDevice_) {
        tavi_sdk::Device &device = *taviDevice_;
        using Query = int (tavi_sdk::Device::*)(std::string &);
        const std::pair<Query, std::string *> queries[] = {
            {&tavi_sdk::Device::queryModel, &model},
            {&tavi_sdk::Device::querySerial, &serial},
            {&tavi_sdk::Device::queryFirmwareVersion, &firmware}};
        for (const auto &query : queries) {
            // A cleared flag takes the value RESULT_FAILED, so that a stop leaves the loop the
            // same way as a scanner that is gone.
            const int result =
                keepAsking.load() ? (device.*query.first)(*query.second) : tavi_sdk::RESULT_FAILED;
            // Other errors, such as RESULT_NOT_SUPPORTED, count as an answer: the scanner spoke,
            // so the next query goes ahead.
            if (result == tavi_sdk::RESULT_TIMED_OUT || result == tavi_sdk::RESULT_FAILED) {
                answered = false;
                break;
            }
        }
    } else if (legacyDevice_) {
        model = queryModel();
        if (keepAsking.load()) {
            serial = querySerial();
        }
        // A serial number known from an earlier request counts as an answer too.
        answered = !legacySerial_.empty();
    }
    // No scans are read while the queries wait, so the stall time starts again here; otherwise the
    // first read afterwards could report a stall that the queries caused.
    lastComplete_ = Clock::now();
    return answered;
}

ScanHealth::Snapshot GenericDevice::healthSnapshot(bool withMedian) const {
    return health_.snapshot(ScanHealth::Clock::now(), withMedian);
}

bool GenericDevice::readLaserScan(LaserScan &scan) {
    const std::atomic<bool> always(true);
    // Lost, Stopped and Failed all become false. A stop sets no text, so lastFailure_ may then
    // still hold an older one.
    return readScan(scan, always) == ReadOutcome::Complete;
}

bool GenericDevice::readLaserScan(LaserScan &scan, const std::atomic<bool> &keepReading) {
    return readScan(scan, keepReading) == ReadOutcome::Complete;
}

GenericDevice::ReadOutcome GenericDevice::readScan(LaserScan &scan,
                                                   const std::atomic<bool> &keepReading) {
    try {
        if (taviDevice_ || legacyDevice_) {
            const ReadOutcome outcome =
                taviDevice_ ? readTavi(scan, keepReading) : readLegacy(scan, keepReading);
            // Only a complete scan is stamped, so a lost one does not move the last stamp that the
            // next must exceed.
            if (outcome == ReadOutcome::Complete) {
                stampScan();
            }
            return outcome;
        }
        lastFailure_ = failure_reason::kNoDevice;
    } catch (const std::exception &e) {
        // A library failure during the read is a failed read like any other.
        lastFailure_ = failure_reason::libraryError(e.what());
    }
    return ReadOutcome::Failed;
}

// Both families: a block read that times out is tried again until the stall time has passed
// since the last complete scan (or the start of the stream); a block that comes after it fails
// the read too, so that a scanner sending blocks that never complete a scan, or only scans that
// cannot be assembled, is a stalled stream.
GenericDevice::ReadOutcome GenericDevice::readTavi(LaserScan &scan,
                                                   const std::atomic<bool> &keepReading) {
    tavi_sdk::Device &device = *taviDevice_;
    // Counted from the last complete scan, not from this call, so a run of lost scans uses up the
    // same stall time instead of renewing it.
    const Clock::time_point deadline = lastComplete_ + std::chrono::milliseconds(kStallMs);
    int failure = tavi_sdk::RESULT_OK;
    bool stalled = false;
    // Called by the assembler for each block. The assembler's result is only yes or no, so the
    // reason for giving up is kept outside, in failure and stalled.
    auto read = [&](tavi_sdk::ScanBlock &block) {
        for (;;) {
            const int result = device.readScanBlock(block);
            if (result == tavi_sdk::RESULT_OK) {
                // The arrival time that the device noted for the block, rather than the time at
                // which this line runs.
                const int64_t now = device.lastBlockArrivalNs();
                const DeviceClock::Reading time =
                    clock_.onBlock(static_cast<uint32_t>(block.timestamp), now);
                if (time.timed) {
                    health_.onBlock(block.block, time.seconds);
                } else {
                    health_.onBlock(block.block);
                }
                // Taken again at each block 0, so a scan abandoned halfway does not lend its start
                // to the next one.
                if (block.block == 0) {
                    arrival_.firstBlock = time;
                    arrival_.firstBlockRealtimeNs = now;
                }
            } else if (result == tavi_sdk::RESULT_PROTOCOL_ERROR) {
                health_.onInvalidBlock();
            }
            // Looked at after every read, successful ones included. A time-out can overrun the
            // deadline by up to one read.
            if (Clock::now() >= deadline) {
                stalled = true;
                return static_cast<int>(tavi_sdk::RESULT_TIMED_OUT);
            }
            // A good block leaves here as well and sets failure back to RESULT_OK, so an error the
            // assembler has read past is not reported later.
            if (result != tavi_sdk::RESULT_TIMED_OUT) {
                failure = result;
                return result;
            }
            if (!keepReading.load()) {
                // The value only ends the assembly; the check of keepReading below turns it into
                // Stopped.
                return static_cast<int>(tavi_sdk::RESULT_FAILED);
            }
        }
    };
    arrival_.clocked = true;
    if (scan_assembly::assembleTaviScan<tavi_sdk::ScanBlock>(
            read, scan, [&keepReading] { return keepReading.load(); })) {
        health_.onScan(scan, ScanHealth::Clock::now());
        lastComplete_ = Clock::now();
        return ReadOutcome::Complete;
    }
    // Asked before the stall and the errors, so that a stop wanted by the caller is not reported
    // as a failure.
    if (!keepReading.load()) {
        return ReadOutcome::Stopped;
    }
    if (stalled) {
        lastFailure_ = failure_reason::stalled(kStallMs);
        lastComplete_ = Clock::now();  // said once; a caller that reads on counts afresh
        return ReadOutcome::Failed;
    }
    // Blocks arrived but made no scan: the scan is lost while the stream may go on. lastComplete_
    // stays as it is, so repeated losses end as a stall.
    if (failure == tavi_sdk::RESULT_PROTOCOL_ERROR || failure == tavi_sdk::RESULT_OK) {
        lastFailure_ = failure_reason::kInvalidScanData;
        return ReadOutcome::Lost;
    }
    // RESULT_FAILED gets its own text here, because the table would call it a failed connection
    // attempt.
    lastFailure_ = failure == tavi_sdk::RESULT_FAILED ? failure_reason::kConnectionLost
                                                      : failure_reason::forTaviResult(failure);
    return ReadOutcome::Failed;
}

GenericDevice::ReadOutcome GenericDevice::readLegacy(LaserScan &scan,
                                                     const std::atomic<bool> &keepReading) {
    orva20_sdk::Device &device = *legacyDevice_;
    const Clock::time_point deadline = lastComplete_ + std::chrono::milliseconds(kStallMs);
    orva20_sdk::Status failure = orva20_sdk::Status::Success;
    bool stalled = false;
    auto read = [&](orva20_sdk::ScanPacket &packet, int) {
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            // Whole milliseconds, rounded toward zero, so less than one left counts as none.
            // Unlike readTavi(), the deadline is checked before the read.
            if (left <= 0) {
                stalled = true;
                return static_cast<int>(orva20_sdk::Status::Timeout);
            }
            // With 40 ms left and a packet time-out of 500 ms it waits 40 ms; a time-out set to 0
            // or below becomes 1 ms.
            const auto wait =
                static_cast<uint32_t>(std::min<int64_t>(left, std::max(1, legacyPacketTimeoutMs_)));
            const orva20_sdk::Status status = device.readScanPacket(packet, wait);
            if (status == orva20_sdk::Status::Success) {
                // Health counts an invalid packet, but the assembler receives it like a valid one
                // and has to judge it itself.
                if (packet.isValid()) {
                    health_.onBlock(packet.blockIndex());
                    if (packet.blockIndex() == 0) {
                        // The arrival is read from the wall clock straight after the packet, as
                        // this family's stamps have no scanner clock behind them.
                        arrival_.firstBlockRealtimeNs = realtimeNs();
                    }
                } else {
                    health_.onInvalidBlock();
                }
                return 0;
            }
            if (status != orva20_sdk::Status::Timeout) {
                failure = status;
                return static_cast<int>(status);
            }
            if (!keepReading.load()) {
                return static_cast<int>(orva20_sdk::Status::Timeout);
            }
        }
    };
    arrival_.clocked = false;
    // The deadline is part of the condition, so packets that keep coming without completing a scan
    // cannot hold the assembler beyond it.
    if (scan_assembly::assembleLegacyScan<orva20_sdk::ScanPacket>(
            read, scan, [&] { return keepReading.load() && Clock::now() < deadline; })) {
        health_.onScan(scan, ScanHealth::Clock::now());
        lastComplete_ = Clock::now();
        return ReadOutcome::Complete;
    }
    if (!keepReading.load()) {
        return ReadOutcome::Stopped;
    }
    // Checked again because the condition above may have ended the assembly without the reader
    // having noted a stall.
    if (stalled || Clock::now() >= deadline) {
        lastFailure_ = failure_reason::stalled(kStallMs);
        lastComplete_ = Clock::now();  // said once; a caller that reads on counts afresh
        return ReadOutcome::Failed;
    }
    if (failure != orva20_sdk::Status::Success) {
        lastFailure_ = failure_reason::forLegacyStatus(static_cast<int>(failure));
        return ReadOutcome::Failed;
    }
    lastFailure_ = failure_reason::kInvalidScanData;
    // Packets came, with no transport error and time left, yet made no scan. lastComplete_ is left
    // alone, so losses in a row add up to a stall.
    return ReadOutcome::Lost;
}
