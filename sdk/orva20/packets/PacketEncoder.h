#pragma once

// Builds the device side of the wire (responses and scan packets). Used by the simulator, the
// tests and the fuzz seeds; the host itself only sends requests.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orva20_sdk {

struct ResponseFields {
    std::uint16_t magic = 0xFFFB;
    std::uint16_t sequence = 0;
    std::uint16_t status = 0;
    std::uint16_t parameter = 0;
    std::vector<std::uint8_t> payload;
};

// Header, payload, length = 12 + payload size, correct checksum.
std::vector<std::uint8_t> encodeResponse(const ResponseFields &fields);

struct ScanFields {
    std::uint8_t blockIndex = 0;
    std::uint16_t word4 = 0;
    std::uint32_t word6 = 0;
    std::vector<std::uint16_t> ranges;  // the point count is ranges.size()
};

std::vector<std::uint8_t> encodeScanPacket(const ScanFields &fields);

// Recomputes and stores the checksum of encoded bytes, summing `bodyWords` words after the header.
void restampChecksum(std::vector<std::uint8_t> &bytes, std::size_t bodyWords);

}  // namespace orva20_sdk
