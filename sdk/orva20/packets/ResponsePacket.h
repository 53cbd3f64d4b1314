#pragma once

namespace orva20_sdk {

// Base of every packet a device sends in answer to a request.
class ResponsePacket {
public:
    virtual ~ResponsePacket() = 0;

protected:
    ResponsePacket() = default;
    ResponsePacket(const ResponsePacket &) = default;
    ResponsePacket &operator=(const ResponsePacket &) = default;
};

inline ResponsePacket::~ResponsePacket() = default;

}  // namespace orva20_sdk
