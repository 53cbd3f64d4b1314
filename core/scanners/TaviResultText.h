#pragma once

#include <string>

// A newer-family result code in words, e.g. "no answer within 3.0 s" for a time-out after
// `timeoutMs`.
std::string describeTaviResult(int result, int timeoutMs);
