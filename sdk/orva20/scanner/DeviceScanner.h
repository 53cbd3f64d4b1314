#pragma once

#include <memory>
#include <vector>

#include "sdk/orva20/transport/Location.h"

namespace orva20_sdk {

// Lists the devices of one kind present now.
class DeviceScanner {
public:
    virtual ~DeviceScanner() = default;
    // Blocking (the monitor thread); newly allocated locations owned by the caller, in the
    // order found. Never throws for a missing device or a failed enumeration: empty result.
    virtual std::vector<std::unique_ptr<Location>> scan() = 0;

protected:
    DeviceScanner() = default;
    DeviceScanner(const DeviceScanner &) = delete;
    DeviceScanner &operator=(const DeviceScanner &) = delete;
};

}  // namespace orva20_sdk
