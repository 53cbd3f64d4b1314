#pragma once

#include <memory>

#include "sdk/orva20/transport/Location.h"

namespace orva20_sdk {

// One found device: owns a clone of its location. Copying clones the location again; a
// moved-from record has no location and must not be read.
class DeviceInfo {
public:
    explicit DeviceInfo(const Location &location);
    DeviceInfo(const DeviceInfo &other);
    DeviceInfo &operator=(const DeviceInfo &other);
    DeviceInfo(DeviceInfo &&) noexcept = default;
    DeviceInfo &operator=(DeviceInfo &&) noexcept = default;
    ~DeviceInfo();

    const Location &location() const { return *location_; }

private:
    std::unique_ptr<Location> location_;
};

}  // namespace orva20_sdk
