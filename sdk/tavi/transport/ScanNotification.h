#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavi_sdk {

// A "notification/laserScan" message read without building a document: its header numbers
// and, per layer, where its two Base64 strings lie in the body's own text. A scan streams
// eight of these per scan, each with a kilobyte and more of Base64.
struct ScanNotification {
    // A string member in `text`; absent when the member is absent or null.
    struct Text {
        size_t offset = 0;
        size_t size = 0;
        bool present = false;
    };
    struct Layer {
        bool null = false;  // the layer itself is null
        Text ranges;
        Text intensities;
    };

    std::string text;    // the body with its strings unescaped in place
    uint64_t block = 0;  // the low bits of the integers, of either sign
    uint64_t timestamp = 0;
    bool blockIsInt64 = false;  // the block number is an integer that fits a signed 64 bits
    bool raw = false;
    std::vector<Layer> layers;

    std::string_view view(const Text &t) const { return {text.data() + t.offset, t.size}; }
};

// Reads `size` bytes of a message body as a scan notification. True only for the plain shape
// the scanner sends: an object with exactly "jsonrpc" "2.0", "method" "notification/laserScan"
// and "params"; params with integer "block" and "timestamp", an optional boolean "raw" and
// "layers", an array of nulls and objects with at most "ranges" and "intensities", each null
// or a string; no member twice. Anything else (also any other valid scan notification) gives
// false, and the body is then read as a document, as every other message is.
bool readScanNotification(const char *body, size_t size, ScanNotification &out);

}  // namespace tavi_sdk
