/*
 * Resolves host text to an IPv4 address, trying dotted form before a lookup, and cuts text at a
 * zero byte.
 */
#include "core/HostAddress.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include "core/Ipv4Text.h"

bool resolveIpv4(const std::string &host, uint32_t &networkOrder) {
    if (parseDottedQuad(host, networkOrder)) {
        return true;
    }
    asio::io_context io;
    asio::ip::udp::resolver resolver(io);
    asio::error_code error;
    const auto results = resolver.resolve(asio::ip::udp::v4(), host, "", error);
    if (error || results.empty()) {
        return false;
    }
    // The first result wins; to_uint() gives host order, hence the conversion.
    networkOrder = fromHostOrder(results.begin()->endpoint().address().to_v4().to_uint());
    return true;
}

std::string untilZero(const std::string &text) {
    // With no zero byte, find gives npos and the whole text is kept.
    return text.substr(0, text.find('\0'));
}
