#pragma once

#include <memory>
#include <string>

namespace tavi_sdk {

// Abstract address of a scanner. Device records and devices own clones of their location.
class Location {
public:
    virtual ~Location() = default;
    // Human-readable text of the location, e.g. "192.168.10.161:2105".
    virtual std::string toString() const = 0;
    // A new copy of the same dynamic type.
    virtual std::unique_ptr<Location> clone() const = 0;
};

}  // namespace tavi_sdk
