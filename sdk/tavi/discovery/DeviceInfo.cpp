/*
 * Holds a discovered scanner's name, properties and a private copy of its location. The
 * constructors and assignment go through the same filter, so location_ is either null or exactly a
 * NetworkLocation, and copies share nothing.
 */
#include "sdk/tavi/discovery/DeviceInfo.h"

#include <typeinfo>

#include "sdk/tavi/transport/NetworkLocation.h"

namespace tavi_sdk {

namespace {

std::unique_ptr<Location> cloneNetworkLocation(const Location *location) {
    // typeid matches the exact type, so a class derived from NetworkLocation is turned down too.
    if (!location || typeid(*location) != typeid(NetworkLocation)) {
        return nullptr;
    }
    return location->clone();
}

const NetworkLocation *asNetworkLocation(const Location *location) {
    if (!location || typeid(*location) != typeid(NetworkLocation)) {
        return nullptr;
    }
    return static_cast<const NetworkLocation *>(location);
}

}  // namespace

DeviceInfo::DeviceInfo(const std::string &name, const Location *location)
    : name_(name), location_(cloneNetworkLocation(location)) {}

DeviceInfo::DeviceInfo(const DeviceInfo &other)
    : name_(other.name_),
      location_(cloneNetworkLocation(other.location_.get())),
      properties_(other.properties_) {}

DeviceInfo &DeviceInfo::operator=(const DeviceInfo &other) {
    if (this != &other) {
        name_ = other.name_;
        location_ = cloneNetworkLocation(other.location_.get());
        properties_ = other.properties_;
    }
    return *this;
}

DeviceInfo::~DeviceInfo() = default;

bool DeviceInfo::operator==(const DeviceInfo &other) const {
    const NetworkLocation *mine = asNetworkLocation(location_.get());
    const NetworkLocation *theirs = asNetworkLocation(other.location_.get());
    // Without a location on both sides the result is false, so an info lacking one does not even
    // equal itself.
    return mine && theirs && *mine == *theirs;
}

}  // namespace tavi_sdk
