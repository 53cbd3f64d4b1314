#pragma once

#include <cstdint>

#include <QString>

// Dotted IPv4 text in the settings dialogs. Values are in network byte order, as the device
// libraries take them.
namespace ipv4_text {

// Four decimal numbers 0 to 255 joined by dots; white space around the text is ignored and
// leading zeros are decimal ("010" is ten, as the operator means it in a masked field). Anything
// else gives 0.
std::uint32_t parse(const QString &text);

// The dotted form of an address.
QString format(std::uint32_t address);

}  // namespace ipv4_text
