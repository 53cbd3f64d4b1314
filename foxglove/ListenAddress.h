#pragma once

#include <cstdint>
#include <string>

namespace foxglove {

// Where a live-view server listens, as users write it: "PORT" (on 127.0.0.1, so nothing
// outside this computer sees the scans unless asked), "ADDRESS:PORT" with an IPv4 address
// ("0.0.0.0" for every interface) or "[IPV6]:PORT".
struct ListenAddress {
    std::string address = "127.0.0.1";
    uint16_t port = 0;

    // False with `error` saying what is wrong; port 0 is refused unless `allowAnyPort`.
    static bool parse(const std::string &text, ListenAddress &result, std::string &error,
                      bool allowAnyPort = false);
    // "127.0.0.1:8765", "[::1]:8765"
    std::string toString() const;
};

}  // namespace foxglove
