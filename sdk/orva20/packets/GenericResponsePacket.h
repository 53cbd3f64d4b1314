#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sdk/orva20/packets/ResponsePacket.h"

namespace orva20_sdk {

// One response in a fixed 128-byte receive buffer: magic 0xFFFB, sequence echo, status,
// parameter, length, checksum, payload. The transport that fills the buffer records how many
// bytes arrived (more than kCapacity when the datagram did not fit); the validity check never
// reads past them.
class GenericResponsePacket : public ResponsePacket {
public:
    static constexpr std::uint16_t kMagic = 0xFFFB;
    static constexpr std::size_t kCapacity = 128;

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

    std::uint8_t *data() { return buffer_.data(); }
    const std::uint8_t *data() const { return buffer_.data(); }
    static constexpr std::size_t capacity() { return kCapacity; }

    // Number of bytes the transport received; kCapacity + 1 marks an oversized datagram.
    void setReceivedSize(std::size_t size) { receivedSize_ = size; }
    std::size_t receivedSize() const { return receivedSize_; }
    // Copies bytes into the buffer (at most kCapacity) and records `size` as received.
    void assign(const std::uint8_t *bytes, std::size_t size);

private:
    std::array<std::uint8_t, kCapacity> buffer_{};
    std::size_t receivedSize_ = 0;
};

}  // namespace orva20_sdk
