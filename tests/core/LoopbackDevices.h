/*
 * Builds a GenericDeviceInfo from just a port, going through each SDK's own location and device
 * types.
 */
#pragma once

#include <cstdint>

#include "core/GenericDeviceInfo.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/transport/NetworkLocation.h"
#include "tests/core/NetworkOrder.h"

// Device records of simulators on 127.0.0.1, as discovery would report them.
inline GenericDeviceInfo legacyOnLoopback(std::uint16_t dataPort) {
    // This constructor gets network-order values: 0x7F000001 becomes bytes 7F 00 00 01 on any
    // host.
    return GenericDeviceInfo(orva20_sdk::DeviceInfo(
        orva20_sdk::LanLocation(networkOrder32(0x7F000001), networkOrder16(dataPort))));
}

inline GenericDeviceInfo taviOnLoopback(std::uint16_t port) {
    // Takes host-order values, so converting them with networkOrder32 first would swap bytes on
    // little-endian hosts.
    const auto location = tavi_sdk::NetworkLocation::fromHostOrder(0x7F000001, port);
    tavi_sdk::DeviceInfo info("sim", &location);
    info.properties()["model"] = "TAVI-S1";
    return GenericDeviceInfo(info);
}
