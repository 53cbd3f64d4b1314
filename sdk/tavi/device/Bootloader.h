#pragma once

#include <cstdint>

#include "sdk/tavi/device/DeviceBase.h"

namespace tavi_sdk {

// A scanner in its bootloader: the firmware methods. Opening never binds a data channel.
class Bootloader : public DeviceBase {
public:
    explicit Bootloader(const Location &location);

    // "firmware/beginUpdate".
    int beginUpdate();
    // "firmware/writeData" with {"content": Base64 of the `length` bytes}.
    int writeData(const uint8_t *data, int length);
    int writeData(const char *data, int length) {
        return writeData(reinterpret_cast<const uint8_t *>(data), length);
    }
    // "firmware/endUpdate".
    int endUpdate();
    // "firmware/verifyHash" with {"expected": Base64 of the 16-byte MD5 digest}; on RESULT_OK
    // `matches` is true exactly when the result is JSON true.
    int verifyHash(const uint8_t *digest, bool &matches);
    int verifyHash(const char *digest, bool &matches) {
        return verifyHash(reinterpret_cast<const uint8_t *>(digest), matches);
    }
    // "firmware/commitUpdate".
    int commitUpdate();
};

}  // namespace tavi_sdk
