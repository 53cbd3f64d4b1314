#pragma once

#include <memory>
#include <string>

namespace orva20_sdk {

// Where one device is reached: a LanLocation or a UsbLocation.
class Location {
public:
    virtual ~Location() = default;
    // A new heap copy of the same kind.
    virtual std::unique_ptr<Location> clone() const = 0;
    // False for another kind; otherwise the kind's identity test.
    virtual bool equals(const Location &other) const = 0;
    // "LAN a.b.c.d:port" or "USB bbb:aaa".
    virtual std::string toString() const = 0;

protected:
    Location() = default;
    Location(const Location &) = default;
    Location &operator=(const Location &) = default;
};

}  // namespace orva20_sdk
