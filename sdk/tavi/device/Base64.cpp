#include "sdk/tavi/device/Base64.h"

#include <array>

namespace tavi_sdk {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> makeDecodeTable() {
    std::array<int8_t, 256> table{};
    // -1 has every bit set, so a decoder can OR several looked-up values and detect one bad
    // character by the sign of the result.
    for (auto &v : table)
        v = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}

constexpr std::array<int8_t, 256> kDecode = makeDecodeTable();

// The value of a character already shifted to its place in a group of four (`shift` 18, 12,
// 6 or 0); a character outside the alphabet sets a bit above the group's 24, so one test of
// all groups together finds any.
constexpr uint32_t kInvalid = 0x01000000;
using ShiftedTable = std::array<uint32_t, 256>;

constexpr ShiftedTable makeShifted(int shift) {
    ShiftedTable table{};
    for (unsigned i = 0; i < 256; ++i)
        table[i] = kDecode[i] < 0 ? kInvalid : static_cast<uint32_t>(kDecode[i]) << shift;
    return table;
}

constexpr ShiftedTable kShifted18 = makeShifted(18);
constexpr ShiftedTable kShifted12 = makeShifted(12);
constexpr ShiftedTable kShifted6 = makeShifted(6);
constexpr ShiftedTable kShifted0 = makeShifted(0);

size_t paddingOf(const char *text, size_t size) {
    size_t padding = 0;
    while (padding < size && text[size - 1 - padding] == '=')
        ++padding;
    return padding;
}

}  // namespace

std::string base64Encode(const uint8_t *data, size_t size) {
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8,
    // the last two being "=".
    out.resize((size + 2) / 3 * 4);
    char *p = &out[0];
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        *p++ = kAlphabet[(v >> 18) & 63];
        *p++ = kAlphabet[(v >> 12) & 63];
        *p++ = kAlphabet[(v >> 6) & 63];
        *p++ = kAlphabet[v & 63];
    }
    if (size - i == 1) {
        const uint32_t v = uint32_t(data[i]) << 16;
        *p++ = kAlphabet[(v >> 18) & 63];
        *p++ = kAlphabet[(v >> 12) & 63];
        *p++ = '=';
        *p++ = '=';
    } else if (size - i == 2) {
        const uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8);
        *p++ = kAlphabet[(v >> 18) & 63];
        *p++ = kAlphabet[(v >> 12) & 63];
        *p++ = kAlphabet[(v >> 6) & 63];
        *p++ = '=';
    }
    return out;
}

size_t base64DecodedSize(const char *text, size_t size) {
    const size_t padding = paddingOf(text, size);
    // Four characters with one "=" give 3 - 1 = 2 bytes, and 6 unpadded characters give 18 / 4 =
    // 4. A lone "=" gives 0 instead of wrapping below zero.
    const size_t whole = size * 3 / 4;
    return padding > whole ? 0 : whole - padding;
}

bool base64DecodeInto(const char *text, size_t size, uint8_t *out) {
    const size_t padding = paddingOf(text, size);
    // Unpadded text is accepted; a dangling single character or more than two "=" is not.
    if (padding > 2 || (size % 4 == 1) || (padding > 0 && size % 4 != 0))
        return false;
    const size_t chars = size - padding;
    const auto *in = reinterpret_cast<const uint8_t *>(text);
    uint32_t invalid = 0;
    size_t i = 0;
    for (; i + 4 <= chars; i += 4) {
        const uint32_t v =
            kShifted18[in[i]] | kShifted12[in[i + 1]] | kShifted6[in[i + 2]] | kShifted0[in[i + 3]];
        invalid |= v;
        out[0] = static_cast<uint8_t>(v >> 16);
        out[1] = static_cast<uint8_t>(v >> 8);
        out[2] = static_cast<uint8_t>(v);
        out += 3;
    }
    if (invalid & kInvalid)
        return false;
    const size_t rest = chars - i;  // 0, 2 or 3
    if (rest == 1)
        return false;
    if (rest >= 2) {
        const int a = kDecode[static_cast<uint8_t>(text[i])];
        const int b = kDecode[static_cast<uint8_t>(text[i + 1])];
        const int c = rest == 3 ? kDecode[static_cast<uint8_t>(text[i + 2])] : 0;
        if ((a | b | c) < 0)
            return false;
        const uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6);
        *out++ = static_cast<uint8_t>(v >> 16);
        if (rest == 3)
            *out++ = static_cast<uint8_t>(v >> 8);
    }
    return true;
}

bool base64Decode(const char *text, size_t size, std::vector<uint8_t> &out) {
    out.resize(base64DecodedSize(text, size));
    return base64DecodeInto(text, size, out.data());
}

}  // namespace tavi_sdk
