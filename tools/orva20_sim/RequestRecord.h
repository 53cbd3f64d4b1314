#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <asio/ip/udp.hpp>

#include "sdk/orva20/packets/Command.h"

namespace orva20_sim {

// One request as the simulated device received it.
struct RequestRecord {
    orva20_sdk::Command command = orva20_sdk::Command::Discover;
    std::uint16_t sequence = 0;
    std::uint16_t parameter = 0;
    std::uint16_t length = 0;
    std::uint32_t payloadU32 = 0;  // numeric, when length >= 16
    bool valid = false;            // magic and checksum
    std::string sourceAddress;
    std::uint16_t sourcePort = 0;
    std::vector<std::uint8_t> bytes;  // the datagram as received
    std::chrono::steady_clock::time_point at;
};

// Takes a received datagram of at least a header's size apart. Every datagram is recorded, so
// this never fails: a broken one comes back with `valid` false and the device ignores it.
RequestRecord readRequest(const std::uint8_t *data, std::size_t bytes,
                          const asio::ip::udp::endpoint &sender);

}  // namespace orva20_sim
