#pragma once

#include <cstdint>
#include <string>

#include <dds/dds.h>

// A DDS domain participant: the one entity through which every writer of the process reaches a
// domain. A bare participant, so Quillon does not show in `ros2 node list`; its topics work
// all the same. Deleting it deletes its writers.
class DdsParticipant {
public:
    // ROS_DOMAIN_ID from the environment, 0 when it is unset; -1 when it is not a number from 0
    // to 232.
    static int domainFromEnvironment();

    // Throws std::runtime_error when Cyclone DDS cannot create it (bad configuration, no
    // usable network interface).
    explicit DdsParticipant(uint32_t domain);
    ~DdsParticipant();
    DdsParticipant(const DdsParticipant &) = delete;
    DdsParticipant &operator=(const DdsParticipant &) = delete;

    dds_entity_t handle() const { return participant_; }

private:
    dds_entity_t participant_;
};
