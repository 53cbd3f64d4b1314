/*
 * Publishes ROS messages on one DDS topic through Cyclone DDS. The constructor picks the
 * descriptor and type hash for the message type, creates the topic and then a writer with the
 * wanted QoS. Each write() fills one of the generated C structs on the stack and hands it to
 * dds_write(). That struct owns nothing: its strings and sequences point into the message or into
 * vectors local to the call, so these must stay alive and unmoved until dds_write() returns. The
 * overloads do not check the Type given to the constructor, so the caller has to use the matching
 * one.
 */
#include "dds/RosTopicWriter.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "RosMessages.h"
#include "dds/DdsParticipant.h"

namespace {

// The RIHS01 type hashes of the messages, as ROS 2 Jazzy computes them from their definitions.
constexpr const char *kLaserScanTypeHash =
    "RIHS01_64c191398013af96509d518dac71d5164f9382553fce5c1f8cca5be7924bd828";
constexpr const char *kDiagnosticArrayTypeHash =
    "RIHS01_5a8a36efb05fb25070fa0fb3810290c0e6cd4862b54a8fb975a1ee8dc55a333e";
constexpr const char *kPointCloud2TypeHash =
    "RIHS01_9198cabf7da3796ae6fe19c4cb3bdd3525492988c70522628af5daa124bae2b5";
constexpr const char *kTfMessageTypeHash =
    "RIHS01_e369d0f05a23ae52508854b66f6aa0437f3449d652e8cbf22d5abe85d020f087";

struct TypeOfTopic {
    const dds_topic_descriptor_t *descriptor;
    const char *hash;
};

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// newly added Type. DiagnosticArray leaves the switch and returns below it, which gives the
// function a return value on each path.
TypeOfTopic typeOf(RosTopicWriter::Type type) {
    switch (type) {
        case RosTopicWriter::Type::LaserScan:
            return {&sensor_msgs_msg_dds__LaserScan__desc, kLaserScanTypeHash};
        case RosTopicWriter::Type::PointCloud2:
            return {&sensor_msgs_msg_dds__PointCloud2__desc, kPointCloud2TypeHash};
        case RosTopicWriter::Type::TfMessage:
            return {&tf2_msgs_msg_dds__TFMessage__desc, kTfMessageTypeHash};
        case RosTopicWriter::Type::DiagnosticArray:
            break;
    }
    return {&diagnostic_msgs_msg_dds__DiagnosticArray__desc, kDiagnosticArrayTypeHash};
}

// DDS only reads the sample while writing; its C types simply lack const.
char *text(const std::string &s) {
    return const_cast<char *>(s.c_str());
}

// Borrows the vector's storage, so the vector must outlive the sequence and must not grow
// meanwhile. _release = false tells DDS that the buffer is not its own to free. An empty vector
// gives length 0, and the pointer is then not read.
dds_sequence_float floats(const std::vector<float> &values) {
    dds_sequence_float sequence{};
    sequence._maximum = sequence._length = static_cast<uint32_t>(values.size());
    sequence._buffer = const_cast<float *>(values.data());
    sequence._release = false;
    return sequence;
}

void setHeader(std_msgs_msg_dds__Header_ &header, const ros2msg::Time &stamp,
               const std::string &frameId) {
    header.stamp.sec = stamp.sec;
    header.stamp.nanosec = stamp.nanosec;
    header.frame_id = text(frameId);
}

}  // namespace

RosTopicWriter::RosTopicWriter(DdsParticipant &participant, const std::string &rosTopic, Type type,
                               const RosQos &qos)
    : rosTopic_(rosTopic) {
    const TypeOfTopic of = typeOf(type);
    // "/scan" becomes "rt/scan". The topic takes the default QoS; the settings that matter are
    // given to the writer below.
    topic_ = dds_create_topic(participant.handle(), of.descriptor, ("rt" + rosTopic).c_str(),
                              nullptr, nullptr);
    // Cyclone returns a handle or a negative error code in the same integer, so the sign tells
    // them apart and the value itself can be turned into text.
    if (topic_ < 0) {
        throw std::runtime_error("DDS topic rt" + rosTopic + ": " + dds_strretcode(topic_));
    }
    dds_qos_t *q = dds_create_qos();
    // The 100 ms is the longest a reliable write may block while waiting for room; after that
    // dds_write() fails and write() returns false.
    dds_qset_reliability(q, qos.reliable ? DDS_RELIABILITY_RELIABLE : DDS_RELIABILITY_BEST_EFFORT,
                         DDS_MSECS(100));
    dds_qset_history(q, DDS_HISTORY_KEEP_LAST, qos.depth);
    dds_qset_durability(
        q, qos.transientLocal ? DDS_DURABILITY_TRANSIENT_LOCAL : DDS_DURABILITY_VOLATILE);
    const dds_data_representation_id_t xcdr1 = DDS_DATA_REPRESENTATION_XCDR1;
    dds_qset_data_representation(q, 1, &xcdr1);
    const std::string userData = std::string("typehash=") + of.hash + ";";
    dds_qset_userdata(q, userData.data(), userData.size());
    writer_ = dds_create_writer(participant.handle(), topic_, q, nullptr);
    // The writer has its own copy of the QoS by now. Freeing it before the check below covers both
    // the success and the failure path.
    dds_delete_qos(q);
    if (writer_ < 0) {
        // The destructor does not run for an object whose constructor throws, so the topic has to
        // be deleted here or it would stay with the participant.
        dds_delete(topic_);
        throw std::runtime_error("DDS writer rt" + rosTopic + ": " + dds_strretcode(writer_));
    }
}

RosTopicWriter::~RosTopicWriter() {
    // The writer goes before the topic it writes to.
    dds_delete(writer_);
    dds_delete(topic_);
}

bool RosTopicWriter::write(const ros2msg::LaserScanMessage &m) {
    sensor_msgs_msg_dds__LaserScan_ sample{};
    setHeader(sample.header, m.stamp, m.frameId);
    sample.angle_min = m.angleMin;
    sample.angle_max = m.angleMax;
    sample.angle_increment = m.angleIncrement;
    sample.time_increment = m.timeIncrement;
    sample.scan_time = m.scanTime;
    sample.range_min = m.rangeMin;
    sample.range_max = m.rangeMax;
    sample.ranges = floats(m.ranges);
    sample.intensities = floats(m.intensities);
    return dds_write(writer_, &sample) == DDS_RETCODE_OK;
}

// Builds the sample from offsets into the encoded bytes instead of from separate members. The
// frame id must end in a zero byte there, since DDS reads it as a C string, and the numbers must
// be in the host's byte order, since they are used without conversion. The sample starts zeroed,
// which leaves _release false in both sequences, so DDS does not free memory belonging to the
// encoded scan.
bool RosTopicWriter::write(const ros2msg::EncodedLaserScan &e) {
    sensor_msgs_msg_dds__LaserScan_ sample{};
    uint8_t *bytes = const_cast<uint8_t *>(e.bytes.data());
    sample.header.stamp.sec = e.stamp.sec;
    sample.header.stamp.nanosec = e.stamp.nanosec;
    sample.header.frame_id = reinterpret_cast<char *>(bytes + e.frameId);
    float fields[7];
    // The seven floats lie one after another in the order of the assignments below. memcpy reads
    // them without asking for any alignment at that offset.
    std::memcpy(fields, bytes + e.fields, sizeof fields);
    sample.angle_min = fields[0];
    sample.angle_max = fields[1];
    sample.angle_increment = fields[2];
    sample.time_increment = fields[3];
    sample.scan_time = fields[4];
    sample.range_min = fields[5];
    sample.range_max = fields[6];
    // 4-aligned in the bytes, whose own start is aligned for any type.
    sample.ranges._maximum = sample.ranges._length = e.rangeCount;
    sample.ranges._buffer = reinterpret_cast<float *>(bytes + e.ranges);
    sample.intensities._maximum = sample.intensities._length = e.intensityCount;
    sample.intensities._buffer = reinterpret_cast<float *>(bytes + e.intensities);
    return dds_write(writer_, &sample) == DDS_RETCODE_OK;
}

bool RosTopicWriter::write(const ros2msg::DiagnosticArrayMessage &m) {
    // Both vectors get their full size first and are not resized later, so pointers to their
    // elements stay valid. They live until the end of the function, beyond dds_write().
    std::vector<diagnostic_msgs_msg_dds__DiagnosticStatus_> status(m.status.size());
    std::vector<std::vector<diagnostic_msgs_msg_dds__KeyValue_>> values(m.status.size());
    for (size_t i = 0; i < m.status.size(); ++i) {
        const ros2msg::DiagnosticStatus &s = m.status[i];
        for (const ros2msg::KeyValue &kv : s.values) {
            values[i].push_back({text(kv.key), text(kv.value)});
        }
        status[i].level = s.level;
        status[i].name = text(s.name);
        status[i].message = text(s.message);
        status[i].hardware_id = text(s.hardwareId);
        // The buffer pointer is taken only after the loop above has added the last pair, because
        // push_back() may move the elements to new storage.
        status[i].values._maximum = status[i].values._length =
            static_cast<uint32_t>(values[i].size());
        status[i].values._buffer = values[i].data();
        status[i].values._release = false;
    }
    diagnostic_msgs_msg_dds__DiagnosticArray_ sample{};
    setHeader(sample.header, m.stamp, m.frameId);
    sample.status._maximum = sample.status._length = static_cast<uint32_t>(status.size());
    sample.status._buffer = status.data();
    sample.status._release = false;
    return dds_write(writer_, &sample) == DDS_RETCODE_OK;
}

// The layout numbers are passed on as given, so the caller has to make them agree with the data:
// 100 points of 16 bytes in one row mean width 100, height 1, point_step 16, row_step 1600 and
// 1600 bytes.
bool RosTopicWriter::write(const ros2msg::PointCloud2Message &m) {
    std::vector<sensor_msgs_msg_dds__PointField_> fields(m.fields.size());
    for (size_t i = 0; i < m.fields.size(); ++i) {
        fields[i].name = text(m.fields[i].name);
        fields[i].offset = m.fields[i].offset;
        fields[i].datatype = m.fields[i].datatype;
        fields[i].count = m.fields[i].count;
    }
    sensor_msgs_msg_dds__PointCloud2_ sample{};
    setHeader(sample.header, m.stamp, m.frameId);
    sample.height = m.height;
    sample.width = m.width;
    sample.fields._maximum = sample.fields._length = static_cast<uint32_t>(fields.size());
    sample.fields._buffer = fields.data();
    sample.fields._release = false;
    sample.is_bigendian = m.isBigendian;
    sample.point_step = m.pointStep;
    sample.row_step = m.rowStep;
    sample.data._maximum = sample.data._length = static_cast<uint32_t>(m.data.size());
    sample.data._buffer = const_cast<uint8_t *>(m.data.data());
    sample.data._release = false;
    sample.is_dense = m.isDense;
    return dds_write(writer_, &sample) == DDS_RETCODE_OK;
}

bool RosTopicWriter::write(const ros2msg::TfMessage &m) {
    std::vector<geometry_msgs_msg_dds__TransformStamped_> transforms(m.transforms.size());
    for (size_t i = 0; i < m.transforms.size(); ++i) {
        const ros2msg::TransformStamped &t = m.transforms[i];
        geometry_msgs_msg_dds__TransformStamped_ &s = transforms[i];
        // Each transform carries its own stamp and parent frame; the message around them has no
        // header.
        setHeader(s.header, t.stamp, t.frameId);
        s.child_frame_id = text(t.childFrameId);
        s.transform.translation = {t.x, t.y, t.z};
        // Filled by position: the quaternion is x, y, z, w, with the scalar part last.
        s.transform.rotation = {t.qx, t.qy, t.qz, t.qw};
    }
    tf2_msgs_msg_dds__TFMessage_ sample{};
    sample.transforms._maximum = sample.transforms._length =
        static_cast<uint32_t>(transforms.size());
    sample.transforms._buffer = transforms.data();
    sample.transforms._release = false;
    return dds_write(writer_, &sample) == DDS_RETCODE_OK;
}
