#include "core/Ipv4Text.h"

#include <cstring>

#include <asio/ip/address_v4.hpp>

std::string dottedQuad(std::uint32_t networkOrder) {
    asio::ip::address_v4::bytes_type bytes;
    std::memcpy(bytes.data(), &networkOrder, bytes.size());
    return asio::ip::address_v4(bytes).to_string();
}

bool parseDottedQuad(const std::string &text, std::uint32_t &networkOrder) {
    asio::error_code error;
    const asio::ip::address_v4 address = asio::ip::make_address_v4(text, error);
    if (error) {
        return false;
    }
    const asio::ip::address_v4::bytes_type bytes = address.to_bytes();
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
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

std::uint16_t networkOrderPort(std::uint16_t number) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(number >> 8),
                                    static_cast<unsigned char>(number & 0xFF)};
    std::uint16_t out;
    std::memcpy(&out, bytes, sizeof out);
    return out;
}
