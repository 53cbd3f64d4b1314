#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace orva20_sdk {

// When each LAN device's data channel last delivered a packet to this process. A streaming
// device is plainly present even when its discovery replies get lost among hundreds of
// others, so the LAN scanner keeps it listed while its stream flows. Process-wide, because the
// transports that read the streams and the scanner that lists devices do not know each other.
class DataChannelActivity {
public:
    using Clock = std::chrono::steady_clock;

    static DataChannelActivity &instance();

    // A packet from `address` (network byte order) arrived now; any thread.
    void noteDelivery(std::uint32_t address);
    // True when a packet from `address` arrived at or after `since`; any thread.
    bool deliveredSince(std::uint32_t address, Clock::time_point since) const;

private:
    DataChannelActivity() = default;

    mutable std::mutex mutex_;
    std::unordered_map<std::uint32_t, Clock::time_point> lastDelivery_;
};

}  // namespace orva20_sdk
