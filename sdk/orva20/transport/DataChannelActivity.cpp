/*
 * Keeps one mutex-guarded map from address to the time of its latest packet, overwritten by each
 * new delivery and queried against a start time.
 */
#include "sdk/orva20/transport/DataChannelActivity.h"

namespace orva20_sdk {

DataChannelActivity &DataChannelActivity::instance() {
    static DataChannelActivity activity;
    return activity;
}

void DataChannelActivity::noteDelivery(std::uint32_t address) {
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    lastDelivery_[address] = now;
}

bool DataChannelActivity::deliveredSince(std::uint32_t address, Clock::time_point since) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = lastDelivery_.find(address);
    // An address that was never noted gives false.
    return found != lastDelivery_.end() && found->second >= since;
}

}  // namespace orva20_sdk
