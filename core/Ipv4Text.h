#pragma once

#include <cstdint>
#include <string>

// IPv4 addresses as people write them ("192.168.10.20"), for addresses kept in network byte
// order as the device libraries keep them.
std::string dottedQuad(std::uint32_t networkOrder);
// Four decimal numbers 0 to 255 of one to three digits joined by dots; white space around the
// text is ignored and leading zeros are decimal ("010" is ten, as an operator means it in a
// masked field). False, leaving `networkOrder` alone, for anything else. The one rule for
// addresses typed in the window and on the command line.
bool parseDottedQuad(const std::string &text, std::uint32_t &networkOrder);
// The same address as a number, most significant byte first (192.168.10.20 is 0xC0A80A14).
std::uint32_t hostOrder(std::uint32_t networkOrder);
// The reverse: 0xC0A80A14 is 192.168.10.20 in network byte order.
std::uint32_t fromHostOrder(std::uint32_t hostOrder);
// Ports between network byte order, as the device libraries keep them, and numbers.
std::uint16_t portNumber(std::uint16_t networkOrder);
std::uint16_t networkOrderPort(std::uint16_t number);
