#pragma once

#include <cstdint>

namespace orva20_sdk {

// Command codes of the request packet. The host sends exactly these.
enum class Command : std::uint16_t {
    Discover = 0x0000,
    GetNetworkAddress = 0x0001,
    SetNetworkAddress = 0x0002,
    GetSubnetMask = 0x0003,
    SetSubnetMask = 0x0004,
    GetPeerAddress = 0x0007,
    SetPeerAddress = 0x0008,
    GetDataChannelPort = 0x0009,
    SetDataChannelPort = 0x000A,
    GetSerialNumber = 0x000F,
    Reboot = 0x0010,
    GetCalibrationOffset = 0xFF01,
    SetCalibrationOffset = 0xFF02,
    PersistCalibrationOffset = 0xFF03,
};

}  // namespace orva20_sdk
