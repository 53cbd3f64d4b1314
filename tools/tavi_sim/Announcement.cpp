#include "tools/tavi_sim/Announcement.h"

namespace tavi_sim {

// Placeholder without DNS-SD: records the request and announces nothing.
struct Announcement::Impl {
    bool active = false;
};

Announcement::Announcement() : impl_(std::make_unique<Impl>()) {}

Announcement::~Announcement() {
    stop();
}

bool Announcement::start(const std::string &, uint16_t, const TxtItems &) {
    impl_->active = false;
    return false;
}

void Announcement::stop() {
    impl_->active = false;
}

bool Announcement::active() const {
    return impl_->active;
}

}  // namespace tavi_sim
