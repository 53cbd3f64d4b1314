#pragma once

#include <memory>
#include <string>

#include "core/DeviceFamily.h"

namespace orva20_sdk {
class DeviceInfo;
}
namespace tavi_sdk {
class DeviceInfo;
}

// One attached scanner of either family: the family and an owned copy of that family's
// device record. Made on a discovery thread, handed to the GUI thread as
// std::shared_ptr<GenericDeviceInfo> and copied into the list item that shows it.
class GenericDeviceInfo {
public:
    explicit GenericDeviceInfo(const orva20_sdk::DeviceInfo &info);
    explicit GenericDeviceInfo(const tavi_sdk::DeviceInfo &info);
    GenericDeviceInfo(const GenericDeviceInfo &other);
    GenericDeviceInfo &operator=(const GenericDeviceInfo &other);
    ~GenericDeviceInfo();

    DeviceFamily family() const { return family_; }
    // Owned by this record; null for the other family.
    orva20_sdk::DeviceInfo *legacyInfo() const { return legacyInfo_.get(); }
    tavi_sdk::DeviceInfo *taviInfo() const { return taviInfo_.get(); }

    // Button text and sort key, e.g. "TAVI-270 [LAN 192.168.1.20:2368]" or
    // "ORVA-20B [USB 001:005]".
    std::string displayName() const;

    // Same family, and the same device record (newer family) or location (older family).
    bool operator==(const GenericDeviceInfo &other) const;
    bool operator!=(const GenericDeviceInfo &other) const { return !(*this == other); }

private:
    DeviceFamily family_;
    std::unique_ptr<orva20_sdk::DeviceInfo> legacyInfo_;
    std::unique_ptr<tavi_sdk::DeviceInfo> taviInfo_;
};
