#pragma once

#include <cstdint>
#include <string>

// Looks up an IPv4 address for a host name or dotted text; false when there is none.
bool resolveIpv4(const std::string &host, uint32_t &networkOrder);
// Text up to the first zero byte (the older family's fixed-size text fields).
std::string untilZero(const std::string &text);
