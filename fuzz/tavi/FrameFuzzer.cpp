// The frame parser and line reader on arbitrary bytes. The first byte picks how the rest is
// cut into segments, so that lines split at every position get exercised; a small line limit
// reaches the overlong-line path quickly. A line whose body is read as a plain scan
// notification must be one that reads as a document too; the reader is run as the transport
// runs it, with such bodies taken without a document, on every other input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sdk/tavi/transport/Frame.h"
#include "sdk/tavi/transport/ScanNotification.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const size_t step = 1 + data[0] % 64;
    const char *text = reinterpret_cast<const char *>(data + 1);
    const size_t length = size - 1;

    rapidjson::Document message;
    const tavi_sdk::FrameStatus asDocument = tavi_sdk::parseFrameLine(text, length, message);
    tavi_sdk::ScanNotification scan;
    const tavi_sdk::FrameStatus plain = tavi_sdk::parseFrameLine(text, length, message, &scan);
    if (plain != asDocument && !(plain == tavi_sdk::FrameStatus::ScanNotification &&
                                 asDocument == tavi_sdk::FrameStatus::Message)) {
        std::abort();
    }

    const size_t limit = data[0] & 0x80 ? 256 : tavi_sdk::kMaxFrameLineLength;
    tavi_sdk::FrameReader reader(limit);
    for (size_t at = 0; at < length; at += step) {
        const size_t n = at + step <= length ? step : length - at;
        reader.append(text + at, n);
        for (;;) {
            const tavi_sdk::FrameStatus status =
                reader.next(message, data[0] & 0x40 ? &scan : nullptr);
            if (status == tavi_sdk::FrameStatus::NeedMore)
                break;
            if (status == tavi_sdk::FrameStatus::Message && !message.IsObject())
                std::abort();
        }
        // Once the reader has caught up, it never holds more than the line limit.
        if (reader.buffered() > limit)
            std::abort();
    }
    return 0;
}
