#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/orva20/packets/ReceiveBuffer.h"
#include "sdk/orva20/packets/ResponsePacket.h"

namespace orva20_sdk {

// One response in a fixed 128-byte receive buffer: magic 0xFFFB, sequence echo, status,
// parameter, length, checksum, payload. The transport that fills the buffer records how many
// bytes arrived (more than kCapacity when the datagram did not fit); the validity check never
// reads past them.
class GenericResponsePacket : public ResponsePacket, public ReceiveBuffer<128> {
public:
    static constexpr std::uint16_t kMagic = 0xFFFB;

    GenericResponsePacket();
    ~GenericResponsePacket() override;

    // Magic 0xFFFB, a complete header, a length field within the bytes received, and the stored
    // checksum equal to the sum over the header and (length - 12) / 2 body words.
    bool isValid() const;

    std::uint16_t magic() const;
    std::uint16_t sequence() const;
    std::uint16_t status() const;
    std::uint16_t parameter() const;
    std::uint16_t length() const;
    std::uint16_t checksum() const;
    const std::uint8_t *payload() const { return buffer_.data() + 12; }
    // The first payload u32 (little-endian on the wire), as a number.
    std::uint32_t payloadU32() const;
};

}  // namespace orva20_sdk
