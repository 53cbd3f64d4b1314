#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavi_sdk {

// Base64 of RFC 4648, standard alphabet, "=" padding. Pure functions.

// n bytes become 4 * ceil(n / 3) characters.
std::string base64Encode(const uint8_t *data, size_t size);
// Decoded length of `size` characters ending in `padding` "=": size * 3 / 4 - padding.
size_t base64DecodedSize(const char *text, size_t size);
// Decodes into `out` (resized to the decoded length). Returns false, leaving `out` in an
// unspecified but valid state, for characters outside the alphabet, "=" other than one or
// two at the end, or a length of 4k + 1.
bool base64Decode(const char *text, size_t size, std::vector<uint8_t> &out);
// Decodes into `out`, which must hold base64DecodedSize bytes. Same checks.
bool base64DecodeInto(const char *text, size_t size, uint8_t *out);

}  // namespace tavi_sdk
