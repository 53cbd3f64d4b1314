#pragma once

#include <cstdint>

// Which device library a scanner belongs to.
enum DeviceFamily : int32_t {
    Legacy = 0,  // older family, orva20_sdk
    Tavi = 1,    // newer family, tavi_sdk
};
