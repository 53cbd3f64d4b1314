/*
 * Converts addresses and ports between text, numbers and network byte order. Every conversion goes
 * through a byte array filled or read with memcpy, most significant byte first, so the results are
 * the same on little-endian and big-endian hosts.
 */
#include "core/Ipv4Text.h"

#include <cctype>
#include <cstring>

#include <asio/ip/address_v4.hpp>

std::string dottedQuad(std::uint32_t networkOrder) {
    asio::ip::address_v4::bytes_type bytes;
    std::memcpy(bytes.data(), &networkOrder, bytes.size());
    return asio::ip::address_v4(bytes).to_string();
}

bool parseDottedQuad(const std::string &text, std::uint32_t &networkOrder) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    asio::ip::address_v4::bytes_type bytes{};
    size_t part = 0;
    size_t digits = 0;
    unsigned value = 0;
    // Runs one step past the last character so that the end of the text closes the fourth number
    // through the same branch as a dot.
    for (size_t i = begin; i <= end; ++i) {
        if (i == end || text[i] == '.') {
            // Rejects an empty number ("1..2.3"), one such as 256, and a fifth number, which would
            // otherwise be written past the array.
            if (digits == 0 || value > 255 || part == bytes.size()) {
                return false;
            }
            bytes[part++] = static_cast<unsigned char>(value);
            digits = 0;
            // The limit of three digits also keeps the value at 999 or less, so it cannot
            // overflow.
            value = 0;
        } else if (std::isdigit(static_cast<unsigned char>(text[i])) && digits < 3) {
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            ++digits;
        } else {
            return false;
        }
    }
    // Too few numbers, such as "10.0.1", get this far; the output is written only after this
    // check.
    if (part != bytes.size()) {
        return false;
    }
    std::memcpy(&networkOrder, bytes.data(), bytes.size());
    return true;
}

std::uint32_t hostOrder(std::uint32_t networkOrder) {
    asio::ip::address_v4::bytes_type bytes;
    std::memcpy(bytes.data(), &networkOrder, bytes.size());
    return asio::ip::address_v4(bytes).to_uint();
}

std::uint32_t fromHostOrder(std::uint32_t number) {
    const asio::ip::address_v4::bytes_type bytes = asio::ip::address_v4(number).to_bytes();
    std::uint32_t out;
    std::memcpy(&out, bytes.data(), bytes.size());
    return out;
}

std::uint16_t portNumber(std::uint16_t networkOrder) {
    unsigned char bytes[2];
    std::memcpy(bytes, &networkOrder, sizeof bytes);
    // Bytes 0x09 0x40 give 9 * 256 + 64 = 2368.
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

std::uint16_t networkOrderPort(std::uint16_t number) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(number >> 8),
                                    static_cast<unsigned char>(number & 0xFF)};
    std::uint16_t out;
    std::memcpy(&out, bytes, sizeof out);
    return out;
}
