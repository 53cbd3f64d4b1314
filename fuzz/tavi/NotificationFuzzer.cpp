// The scan notification decoder on arbitrary JSON, as the session would queue it. Decoding
// into the same block twice exercises the reuse of its vectors. A body that the reader without
// a document takes must decode to exactly what its document decodes to.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <rapidjson/document.h>

#include "sdk/tavi/device/Base64.h"
#include "sdk/tavi/device/ScanDecoder.h"
#include "sdk/tavi/transport/JsonParser.h"
#include "sdk/tavi/transport/ScanNotification.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *text = reinterpret_cast<const char *>(data);

    std::vector<uint8_t> decoded;
    if (tavi_sdk::base64Decode(text, size, decoded) &&
        decoded.size() != tavi_sdk::base64DecodedSize(text, size)) {
        std::abort();
    }

    // Parsed as the transport parses a peer's message body.
    tavi_sdk::ScanNotification plain;
    const bool isPlain = tavi_sdk::readScanNotification(text, size, plain);
    rapidjson::Document message;
    if (!tavi_sdk::parseJson(text, size, message)) {
        if (isPlain)
            std::abort();
        return 0;
    }
    tavi_sdk::ScanBlock block;
    std::vector<uint8_t> scratch;
    const int first = tavi_sdk::decodeLaserScanNotification(message, block, scratch);
    const int second = tavi_sdk::decodeLaserScanNotification(message, block, scratch);
    if (isPlain) {
        tavi_sdk::ScanBlock same;
        if (tavi_sdk::decodeLaserScanNotification(plain, same, scratch) != first ||
            tavi_sdk::decodeLaserScanNotification(plain, same, scratch) != second ||
            same.block != block.block || same.timestamp != block.timestamp ||
            same.raw != block.raw || same.layers.size() != block.layers.size()) {
            std::abort();
        }
        for (size_t i = 0; i < same.layers.size(); ++i) {
            if (same.layers[i].ranges != block.layers[i].ranges ||
                same.layers[i].intensities != block.layers[i].intensities) {
                std::abort();
            }
        }
    }
    return 0;
}
