#pragma once

namespace orva20_sdk {

// Base of every packet the host sends.
class RequestPacket {
public:
    virtual ~RequestPacket() = 0;

protected:
    RequestPacket() = default;
    RequestPacket(const RequestPacket &) = default;
    RequestPacket &operator=(const RequestPacket &) = default;
};

inline RequestPacket::~RequestPacket() = default;

}  // namespace orva20_sdk
