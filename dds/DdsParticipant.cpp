/*
 * Owns one Cyclone DDS participant for the life of the object and reads the domain number from the
 * environment.
 */
#include "dds/DdsParticipant.h"

#include <cstdlib>
#include <stdexcept>

int DdsParticipant::domainFromEnvironment() {
    const char *text = std::getenv("ROS_DOMAIN_ID");
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // `end` must have reached the end of the text: "5x" gives -1, as "233" does.
    return *end == '\0' && value >= 0 && value <= 232 ? static_cast<int>(value) : -1;
}

DdsParticipant::DdsParticipant(uint32_t domain)
    : participant_(dds_create_participant(domain, nullptr, nullptr)) {
    // A negative handle is an error code, which dds_strretcode() puts in words.
    if (participant_ < 0) {
        throw std::runtime_error("DDS domain " + std::to_string(domain) + ": " +
                                 dds_strretcode(participant_));
    }
}

DdsParticipant::~DdsParticipant() {
    dds_delete(participant_);
}
