#pragma once

#include <map>
#include <memory>
#include <string>

#include "sdk/tavi/transport/Location.h"

namespace tavi_sdk {

// One discovered scanner: its DNS-SD instance name, its location and the items of its TXT
// record ("model", ...). Owns a clone of its location, kept only when it is a NetworkLocation.
class DeviceInfo {
public:
    DeviceInfo(const std::string &name, const Location *location);
    DeviceInfo(const DeviceInfo &other);
    DeviceInfo &operator=(const DeviceInfo &other);
    ~DeviceInfo();

    const std::string &name() const { return name_; }
    // The scanner's NetworkLocation, or null.
    const Location *location() const { return location_.get(); }
    std::map<std::string, std::string> &properties() { return properties_; }
    const std::map<std::string, std::string> &properties() const { return properties_; }

    // Compares locations only: equal when both are NetworkLocations with equal address and
    // port. Names and properties are ignored.
    bool operator==(const DeviceInfo &other) const;
    bool operator!=(const DeviceInfo &other) const { return !(*this == other); }

private:
    std::string name_;
    std::unique_ptr<Location> location_;
    std::map<std::string, std::string> properties_;
};

}  // namespace tavi_sdk
