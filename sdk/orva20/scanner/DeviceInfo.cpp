/*
 * Gives each record its own clone of a location, so an event stays readable after the list it came
 * from is gone.
 */
#include "sdk/orva20/scanner/DeviceInfo.h"

namespace orva20_sdk {

DeviceInfo::DeviceInfo(const Location &location) : location_(location.clone()) {}

// A moved-from source yields a record without a location.
DeviceInfo::DeviceInfo(const DeviceInfo &other)
    : location_(other.location_ ? other.location_->clone() : nullptr) {}

DeviceInfo &DeviceInfo::operator=(const DeviceInfo &other) {
    if (this != &other) {
        location_ = other.location_ ? other.location_->clone() : nullptr;
    }
    return *this;
}

DeviceInfo::~DeviceInfo() = default;

}  // namespace orva20_sdk
