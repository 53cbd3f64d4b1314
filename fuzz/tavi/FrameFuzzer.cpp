// The frame parser and line reader on arbitrary bytes. The first byte picks how the rest is
// cut into segments, so that lines split at every position get exercised; a small line limit
// reaches the overlong-line path quickly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sdk/tavi/transport/Frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const size_t step = 1 + data[0] % 64;
    const char *text = reinterpret_cast<const char *>(data + 1);
    const size_t length = size - 1;

    rapidjson::Document message;
    tavi_sdk::parseFrameLine(text, length, message);

    const size_t limit = data[0] & 0x80 ? 256 : tavi_sdk::kMaxFrameLineLength;
    tavi_sdk::FrameReader reader(limit);
    for (size_t at = 0; at < length; at += step) {
        const size_t n = at + step <= length ? step : length - at;
        reader.append(text + at, n);
        for (;;) {
            const tavi_sdk::FrameStatus status = reader.next(message);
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
