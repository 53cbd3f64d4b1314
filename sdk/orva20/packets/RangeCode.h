#pragma once

#include <cstdint>
#include <limits>

namespace orva20_sdk {

// Special range codes of a scan packet; any other code is a distance in centimetres.
constexpr std::uint16_t kRangeNoReturn = 0x4E44;
constexpr std::uint16_t kRangeBeyondRange = 0x544F;

// Metres: 0 for no return, +infinity beyond range, else code / 100.
inline float decodeRangeCode(std::uint16_t code) {
    if (code == kRangeNoReturn) {
        return 0.0f;
    }
    if (code == kRangeBeyondRange) {
        return std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(code / 100.0);
}

}  // namespace orva20_sdk
