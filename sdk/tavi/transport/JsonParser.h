#pragma once

#include <cstddef>

#include <rapidjson/document.h>

namespace tavi_sdk {

// Deepest nesting of objects and arrays accepted from a peer. Every message of the protocol
// nests four levels at most; the limit keeps the consumers of parsed documents (writers,
// copies, comparisons), which recurse, safe from a peer that nests without end.
constexpr unsigned kMaxJsonDepth = 64;

// Parses the first JSON value of `size` bytes at `text` into `document` (trailing bytes are
// ignored). The parser runs iteratively, so its own stack use does not grow with the input, and
// a value nested deeper than kMaxJsonDepth is rejected. False (document unchanged) on any
// error.
bool parseJson(const char *text, size_t size, rapidjson::Document &document);

}  // namespace tavi_sdk
