/*
 * Wraps one SDK device record behind a family tag and answers from whichever record the tag
 * selects. The two converting constructors set the tag and copy the caller's record to the heap,
 * so exactly one of the two pointers is filled. Copying, naming and comparing then branch on that
 * pair.
 */
#include "core/GenericDeviceInfo.h"

#include "sdk/orva20/device/ModelName.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/transport/UsbLocation.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/transport/NetworkLocation.h"

GenericDeviceInfo::GenericDeviceInfo(const orva20_sdk::DeviceInfo &info)
    : family_(Legacy), legacyInfo_(std::make_unique<orva20_sdk::DeviceInfo>(info)) {}

GenericDeviceInfo::GenericDeviceInfo(const tavi_sdk::DeviceInfo &info)
    : family_(Tavi), taviInfo_(std::make_unique<tavi_sdk::DeviceInfo>(info)) {}

GenericDeviceInfo::GenericDeviceInfo(const GenericDeviceInfo &other) : family_(other.family_) {
    // Copies the record itself, not the pointer, so each object owns its own and may outlive the
    // other.
    if (other.legacyInfo_) {
        legacyInfo_ = std::make_unique<orva20_sdk::DeviceInfo>(*other.legacyInfo_);
    }
    if (other.taviInfo_) {
        taviInfo_ = std::make_unique<tavi_sdk::DeviceInfo>(*other.taviInfo_);
    }
}

GenericDeviceInfo &GenericDeviceInfo::operator=(const GenericDeviceInfo &other) {
    if (this != &other) {
        // The copy is made before any member changes: if an allocation throws, this object keeps
        // its old family and record.
        GenericDeviceInfo copy(other);
        family_ = copy.family_;
        legacyInfo_ = std::move(copy.legacyInfo_);
        taviInfo_ = std::move(copy.taviInfo_);
    }
    return *this;
}

GenericDeviceInfo::~GenericDeviceInfo() = default;

std::string GenericDeviceInfo::displayName() const {
    if (family_ == Tavi) {
        if (!taviInfo_) {
            return std::string();
        }
        const auto &properties = taviInfo_->properties();
        // A record without a "model" entry yields an empty name, and the text then starts with the
        // space before the bracket.
        const auto model = properties.find("model");
        std::string name = model != properties.end() ? model->second : std::string();
        // The pointer form of the cast gives null for another kind of location, and the model is
        // then shown alone.
        const auto *network =
            dynamic_cast<const tavi_sdk::NetworkLocation *>(taviInfo_->location());
        if (network) {
            name += " [LAN " + network->toString() + "]";
        }
        return name;
    }
    if (!legacyInfo_) {
        return std::string();
    }
    const orva20_sdk::Location &location = legacyInfo_->location();
    const bool usb = dynamic_cast<const orva20_sdk::UsbLocation *>(&location) != nullptr;
    return std::string(orva20_sdk::modelName(usb)) + " [" + location.toString() + "]";
}

bool GenericDeviceInfo::operator==(const GenericDeviceInfo &other) const {
    // Must come first: below, both objects are read through the same family's pointer.
    if (family_ != other.family_) {
        return false;
    }
    if (family_ == Tavi) {
        return taviInfo_ && other.taviInfo_ && *taviInfo_ == *other.taviInfo_;
    }
    if (!legacyInfo_ || !other.legacyInfo_) {
        return false;
    }
    return legacyInfo_->location().equals(other.legacyInfo_->location());
}
