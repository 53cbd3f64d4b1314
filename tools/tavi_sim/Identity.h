/*
 * Keeps copies of four option strings, of which only the firmware version can change later; one
 * mutex guards them all.
 */
#pragma once

#include <mutex>
#include <string>

#include "tools/tavi_sim/SimOptions.h"

namespace tavi_sim {

// What "device/queryInfo" reports about the device itself. Thread-safe.
class Identity {
public:
    explicit Identity(const SimOptions &options)
        : model_(options.model),
          serial_(options.serial),
          hardware_(options.hardwareVersion),
          firmware_(options.firmwareVersion) {}

    std::string model() const { return get(model_); }
    std::string serial() const { return get(serial_); }
    std::string hardwareVersion() const { return get(hardware_); }
    std::string firmwareVersion() const { return get(firmware_); }
    void setFirmwareVersion(const std::string &version) {
        std::lock_guard<std::mutex> lock(mutex_);
        firmware_ = version;
    }

private:
    // The field comes in by reference so that it is first read under the lock, and goes out as a
    // copy, which stays valid when setFirmwareVersion() replaces the text afterwards.
    std::string get(const std::string &field) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return field;
    }

    mutable std::mutex mutex_;
    std::string model_, serial_, hardware_, firmware_;
};

}  // namespace tavi_sim
