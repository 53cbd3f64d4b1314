/*
 * Turns bytes of unknown origin into text fit for one line. printableText walks the input once and
 * decides at each position whether to copy or escape; from 0x80 up it relies on utf8Sequence for
 * that, and numeric escapes go through appendHex. quotedText only quotes and shortens, so its
 * result still has to pass through printableText before it is shown.
 */
#include "core/PrintableText.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

void appendHex(std::string &out, const char *format, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    out += text;
}

// The length of the UTF-8 sequence at `at` (2 to 4) and its code point, or 0 when the bytes
// there are not one (overlong forms, surrogates and values beyond U+10FFFF included).
size_t utf8Sequence(std::string_view text, size_t at, uint32_t &codePoint) {
    const auto lead = static_cast<uint8_t>(text[at]);
    size_t length = 0;
    uint32_t minimum = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, codePoint = lead & 0x1fu, minimum = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, codePoint = lead & 0x0fu, minimum = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, codePoint = lead & 0x07u, minimum = 0x10000;
    } else {
        return 0;
    }
    // `at` lies inside the text, so the subtraction cannot wrap; a sequence cut off by the end is
    // refused before a byte beyond it is read.
    if (text.size() - at < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(text[at + i]);
        if ((next & 0xc0u) != 0x80u) {
            return 0;
        }
        codePoint = codePoint << 6 | (next & 0x3fu);
    }
    // The lead byte alone does not rule out overlong forms: e0 80 af decodes to 0x2f, below the
    // 0x800 that three bytes must reach.
    if (codePoint < minimum || codePoint > 0x10ffff ||
        (codePoint >= 0xd800 && codePoint <= 0xdfff)) {
        return 0;
    }
    return length;
}

}  // namespace

std::string printableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            // Doubled so that a backslash and an n in the input stay distinct from an escaped line
            // feed.
            if (c == '\\') {
                out += '\\';
            }
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            switch (c) {
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    appendHex(out, "\\x%02x", c);
            }
            ++i;
            continue;
        }
        uint32_t codePoint = 0;
        const size_t length = utf8Sequence(text, i, codePoint);
        if (length == 0) {
            // Only this one byte is consumed, so the next is judged afresh: c3 41 becomes \xc3
            // followed by A.
            appendHex(out, "\\x%02x", c);
            ++i;
        } else if (codePoint <= 0x9f) {
            appendHex(out, "\\u%04x", codePoint);  // a C1 control character
            i += length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string quotedText(std::string_view text, size_t maxShown) {
    if (text.size() <= maxShown) {
        return "\"" + std::string(text) + "\"";
    }
    return "\"" + std::string(text.substr(0, maxShown)) + "...\" (" + std::to_string(text.size()) +
           " bytes)";
}
