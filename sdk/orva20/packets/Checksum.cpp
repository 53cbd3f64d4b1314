/*
 * Adds up a packet's 16-bit words and keeps the low 16 bits. The checksum's own word is skipped,
 * so a stored checksum does not alter the result.
 */
#include "sdk/orva20/packets/Checksum.h"

#include "sdk/orva20/packets/ByteOrder.h"

namespace orva20_sdk {

std::uint16_t packetChecksum(const std::uint8_t *packet, std::size_t bodyWords) {
    std::uint32_t sum = 0;
    for (std::size_t offset = 0; offset < kChecksumOffset; offset += 2) {
        sum += loadU16Le(packet + offset);
    }
    const std::uint8_t *body = packet + kPacketHeaderSize;
    for (std::size_t i = 0; i < bodyWords; ++i) {
        sum += loadU16Le(body + 2 * i);
    }
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

}  // namespace orva20_sdk
