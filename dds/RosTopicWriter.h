#pragma once

#include <string>

#include <dds/dds.h>

#include "core/ros2/EncodedLaserScan.h"
#include "core/ros2/Ros2Messages.h"
#include "dds/RosQos.h"

class DdsParticipant;

// A writer of one ROS topic: DDS topic "rt" + the ROS name, the type ROS 2 names for the
// message, data representation XCDR1 only (ROS 2's Cyclone middleware reads nothing else), and
// the USER_DATA "typehash=RIHS01_...;" by which Jazzy and later recognise the type.
//
// Cyclone DDS 0.10 serializes the sample itself: writing ready-made CDR bytes would need the
// topic's sertype, which this version does not hand out. The samples point into the message's
// own vectors and strings (or into a scan's encoded bytes), so nothing is copied on the way;
// the subscriber test checks that the bytes on the wire equal CdrEncoder's.
class RosTopicWriter {
public:
    enum class Type { LaserScan, DiagnosticArray, PointCloud2, TfMessage };

    // rosTopic as ROS writes it, e.g. "/scan". Throws std::runtime_error when DDS refuses.
    RosTopicWriter(DdsParticipant &participant, const std::string &rosTopic, Type type,
                   const RosQos &qos);
    ~RosTopicWriter();
    RosTopicWriter(const RosTopicWriter &) = delete;
    RosTopicWriter &operator=(const RosTopicWriter &) = delete;

    // False when DDS refused the sample (for a reliable writer: its readers did not take the
    // last samples in time).
    bool write(const ros2msg::LaserScanMessage &message);
    // The sample points into the encoded bytes: their ranges and intensities are not copied
    // before DDS serializes them.
    bool write(const ros2msg::EncodedLaserScan &scan);
    bool write(const ros2msg::DiagnosticArrayMessage &message);
    bool write(const ros2msg::PointCloud2Message &message);
    bool write(const ros2msg::TfMessage &message);

    const std::string &rosTopic() const { return rosTopic_; }

private:
    std::string rosTopic_;
    dds_entity_t topic_ = 0;
    dds_entity_t writer_ = 0;
};
