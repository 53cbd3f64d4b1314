// The scan notification decoder on arbitrary JSON, as the session would queue it. Decoding
// into the same block twice exercises the reuse of its vectors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <rapidjson/document.h>

#include "sdk/tavi/device/Base64.h"
#include "sdk/tavi/device/ScanDecoder.h"
#include "sdk/tavi/transport/JsonParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *text = reinterpret_cast<const char *>(data);

    std::vector<uint8_t> decoded;
    if (tavi_sdk::base64Decode(text, size, decoded) &&
        decoded.size() != tavi_sdk::base64DecodedSize(text, size)) {
        std::abort();
    }

    // Parsed as the transport parses a peer's message body.
    rapidjson::Document message;
    if (!tavi_sdk::parseJson(text, size, message))
        return 0;
    tavi_sdk::ScanBlock block;
    std::vector<uint8_t> scratch;
    tavi_sdk::decodeLaserScanNotification(message, block, scratch);
    tavi_sdk::decodeLaserScanNotification(message, block, scratch);
    return 0;
}
