#include "core/GenericDevice.h"

#include <exception>

#include "core/LaserScan.h"
#include "core/ScanAssembly.h"
#include "sdk/orva20/device/Device.h"
#include "sdk/orva20/packets/ScanPacket.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/device/ScanBlock.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/session/ResultCode.h"
#include "sdk/tavi/transport/NetworkLocation.h"

GenericDevice::GenericDevice(const GenericDeviceInfo &info) : info_(info) {
    if (info_.family() == Tavi) {
        const tavi_sdk::Location *location =
            info_.taviInfo() ? info_.taviInfo()->location() : nullptr;
        const auto *network = dynamic_cast<const tavi_sdk::NetworkLocation *>(location);
        taviDevice_ =
            std::make_shared<tavi_sdk::Device>(network ? *network : tavi_sdk::NetworkLocation());
    } else if (info_.legacyInfo()) {
        legacyDevice_ = std::make_unique<orva20_sdk::Device>(info_.legacyInfo()->location());
    }
}

GenericDevice::~GenericDevice() = default;

bool GenericDevice::open() {
    if (taviDevice_) {
        if (taviDevice_->open() != tavi_sdk::RESULT_OK) {
            return false;
        }
        if (taviDevice_->startStreaming() != tavi_sdk::RESULT_OK) {
            taviDevice_->close();
            return false;
        }
        return true;
    }
    return legacyDevice_ && legacyDevice_->open() == orva20_sdk::Status::Success;
}

void GenericDevice::close(bool failed) {
    if (taviDevice_) {
        if (!failed) {
            taviDevice_->stopStreaming();
        }
        taviDevice_->close();
    } else if (legacyDevice_) {
        legacyDevice_->close();
    }
}

bool GenericDevice::readLaserScan(LaserScan &scan) {
    const std::atomic<bool> always(true);
    return readLaserScan(scan, always);
}

bool GenericDevice::readLaserScan(LaserScan &scan, const std::atomic<bool> &keepReading) {
    const auto reading = [&keepReading] { return keepReading.load(); };
    try {
        if (taviDevice_) {
            tavi_sdk::Device &device = *taviDevice_;
            return scan_assembly::assembleTaviScan<tavi_sdk::ScanBlock>(
                [&device](tavi_sdk::ScanBlock &block) { return device.readScanBlock(block); }, scan,
                reading);
        }
        if (legacyDevice_) {
            orva20_sdk::Device &device = *legacyDevice_;
            return scan_assembly::assembleLegacyScan<orva20_sdk::ScanPacket>(
                [&device](orva20_sdk::ScanPacket &packet, int timeoutMs) {
                    return static_cast<int>(device.readScanPacket(packet, timeoutMs));
                },
                scan, reading);
        }
    } catch (const std::exception &) {
        // A library failure during the read is a failed read like any other.
    }
    return false;
}
