#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sdk/orva20/packets/Command.h"
#include "sdk/orva20/packets/RequestPacket.h"

namespace orva20_sdk {

// One request in a fixed 128-byte buffer: magic 0xFFFA, sequence, command, parameter, length,
// checksum, then an optional payload. Fields are stored little-endian.
class GenericRequestPacket : public RequestPacket {
public:
    static constexpr std::uint16_t kMagic = 0xFFFA;
    static constexpr std::size_t kCapacity = 128;

    // Magic, sequence 0, the command, parameter 0, length 12; checksum left for finalize().
    explicit GenericRequestPacket(Command command);
    ~GenericRequestPacket() override;

    void setSequence(std::uint16_t sequence);
    void setParameter(std::uint16_t parameter);
    void setLength(std::uint16_t length);
    // Stores one u32 as the payload and sets the length to 16 (the IPv4 setters).
    void setPayloadU32(std::uint32_t value);
    // Byte 12 of the buffer; room for kCapacity - 12 bytes.
    std::uint8_t *payload() { return buffer_.data() + 12; }
    const std::uint8_t *payload() const { return buffer_.data() + 12; }

    // Computes and stores the checksum; call after the last field is set, before sending.
    void finalize();

    std::uint16_t magic() const;
    std::uint16_t sequence() const;
    Command command() const;
    std::uint16_t parameter() const;
    std::uint16_t length() const;
    std::uint16_t checksum() const;
    // Bytes a transport sends: the length field, bounded by the buffer.
    std::size_t wireSize() const;
    const std::uint8_t *data() const { return buffer_.data(); }
    static constexpr std::size_t capacity() { return kCapacity; }

private:
    std::array<std::uint8_t, kCapacity> buffer_{};
};

}  // namespace orva20_sdk
