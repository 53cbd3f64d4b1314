#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orva20_sdk {

// The fixed buffer a transport receives one packet into, and how many bytes arrived. A count
// above the capacity marks a datagram that did not fit; parsers never read past the count.
template <std::size_t Capacity>
class ReceiveBuffer {
public:
    static constexpr std::size_t kCapacity = Capacity;

    std::uint8_t *data() { return buffer_.data(); }
    const std::uint8_t *data() const { return buffer_.data(); }
    static constexpr std::size_t capacity() { return Capacity; }

    // Number of bytes the transport received; kCapacity + 1 marks an oversized datagram.
    void setReceivedSize(std::size_t size) { receivedSize_ = size; }
    std::size_t receivedSize() const { return receivedSize_; }
    // Copies bytes into the buffer (at most kCapacity) and records `size` as received.
    void assign(const std::uint8_t *bytes, std::size_t size) {
        std::memcpy(buffer_.data(), bytes, std::min(size, Capacity));
        receivedSize_ = size;
    }

protected:
    std::array<std::uint8_t, Capacity> buffer_{};
    std::size_t receivedSize_ = 0;
};

}  // namespace orva20_sdk
