/*
 * Turns a user's listen text into an address and port, and back. parse() splits off the port, lets
 * asio check the host, then checks the port. It writes the result only when all of that has
 * passed, so a failed call leaves it unchanged.
 */
#include "foxglove/ListenAddress.h"

#include <asio/ip/address.hpp>

namespace foxglove {

bool ListenAddress::parse(const std::string &text, ListenAddress &result, std::string &error,
                          bool allowAnyPort) {
    std::string host = "127.0.0.1";
    std::string port = text;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            error = "\"" + text + "\" is not [IPV6]:PORT";
            return false;
        }
        // For "[::1]:8765" the bracket closes at 4, so the host is "::1" and the port text starts
        // at 6.
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    asio::error_code ec;
    const asio::ip::address parsed = asio::ip::make_address(host, ec);
    if (ec || host.empty() || (text.front() == '[') != parsed.is_v6()) {
        error = "\"" + host + "\" is not an IPv4 address (or an IPv6 address in brackets)";
        return false;
    }
    unsigned long value = 0;
    // Five digits keep the value at 99999 or less. For longer or non-numeric text digits ends up
    // false, and the value is not looked at.
    bool digits = !port.empty() && port.size() <= 5;
    for (char c : port) {
        digits = digits && c >= '0' && c <= '9';
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (!digits || value > 65535 || (value == 0 && !allowAnyPort)) {
        error = "\"" + port + "\" is not a port from 1 to 65535";
        return false;
    }
    result.address = parsed.to_string();
    result.port = static_cast<uint16_t>(value);
    return true;
}

std::string ListenAddress::toString() const {
    // Only IPv6 text contains a colon; the brackets keep its colons apart from the port's.
    const bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

}  // namespace foxglove
