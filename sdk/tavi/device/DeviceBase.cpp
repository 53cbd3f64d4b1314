/*
 * Owns the location and session of one scanner and turns a method name plus optional parameters
 * into a JSON request that the session runs. Derived classes reach the scanner through the two
 * protected helpers or through the session directly. The location is cloned at construction but
 * used for connecting only in open().
 */
#include "sdk/tavi/device/DeviceBase.h"

namespace tavi_sdk {

DeviceBase::DeviceBase(const Location &location)
    : location_(location.clone()), session_(std::make_unique<Session>()) {}

DeviceBase::~DeviceBase() {
    if (session_->isOpened()) {
        session_->close();
    }
}

int DeviceBase::open() {
    return session_->open(*location_);
}

void DeviceBase::close() {
    session_->close();
}

bool DeviceBase::isOpened() const {
    return session_->isOpened();
}

void DeviceBase::reboot() {
    rapidjson::Document request = session_->createRequest();
    request["method"].SetString(rapidjson::StringRef("device/reboot"));
    session_->sendRequest(std::move(request));
}

void DeviceBase::setTimeout(int timeoutMs) {
    session_->setTimeout(timeoutMs);
}

int DeviceBase::timeout() const {
    return session_->timeout();
}

int DeviceBase::request(const char *method, rapidjson::Document &response, const char *entry,
                        const rapidjson::Value *value, bool vendor) {
    rapidjson::Document request = session_->createRequest();
    auto &allocator = request.GetAllocator();
    // StringRef keeps only the pointer, so method, like entry below, must stay valid until
    // executeRequest returns. RapidJSON's operator[] does not add members, so createRequest has to
    // supply "method".
    request["method"].SetString(rapidjson::StringRef(method));
    // A value passed without an entry is not sent.
    if (entry != nullptr) {
        rapidjson::Value params(rapidjson::kObjectType);
        params.AddMember("entry", rapidjson::StringRef(entry), allocator);
        if (value != nullptr) {
            // RapidJSON moves values on insertion; the deep copy leaves the caller's value intact
            // and puts the data in the request's own allocator.
            params.AddMember("value", rapidjson::Value(*value, allocator), allocator);
        }
        request.AddMember("params", params, allocator);
    }
    if (vendor) {
        request.AddMember("vendor", true, allocator);
    }
    return session_->executeRequest(std::move(request), response);
}

int DeviceBase::simpleRequest(const char *method) {
    rapidjson::Document response;
    return request(method, response);
}

}  // namespace tavi_sdk
