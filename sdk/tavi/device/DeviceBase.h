#pragma once

#include <memory>

#include "sdk/tavi/ResultCode.h"
#include "sdk/tavi/session/Session.h"
#include "sdk/tavi/transport/Location.h"

namespace tavi_sdk {

// One endpoint that speaks TAVI requests: the owned location and session.
class DeviceBase {
public:
    // Copies the location (a NetworkLocation; any other kind makes open fail with
    // RESULT_FAILED); nothing is sent.
    explicit DeviceBase(const Location &location);
    // Closes the session if it is open.
    virtual ~DeviceBase();

    DeviceBase(const DeviceBase &) = delete;
    DeviceBase &operator=(const DeviceBase &) = delete;

    // Connects the session: RESULT_OK, RESULT_CONNECTION_REFUSED, RESULT_TIMED_OUT or
    // RESULT_FAILED.
    virtual int open();
    void close();
    bool isOpened() const;
    // Sends "device/reboot" without waiting for an answer.
    void reboot();
    // Timeout in milliseconds of every later connect, request and poll (3000 by default).
    void setTimeout(int timeoutMs);
    int timeout() const;

    const Location &location() const { return *location_; }
    Session &session() { return *session_; }

protected:
    // Runs `method` with optional params {"entry": entry[, "value": value]} and "vendor".
    int request(const char *method, rapidjson::Document &response, const char *entry = nullptr,
                const rapidjson::Value *value = nullptr, bool vendor = false);
    int simpleRequest(const char *method);

    std::unique_ptr<Location> location_;
    std::unique_ptr<Session> session_;
};

}  // namespace tavi_sdk
