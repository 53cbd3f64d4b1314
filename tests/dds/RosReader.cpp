/*
 * Subscribes to one ROS topic through Cyclone DDS's C API and hands out samples as serialized
 * bytes, without decoding them. The constructor builds participant, topic, reader and waitset; the
 * participant owns the others, so deleting it cleans up everything. take() and waitForWriter()
 * share a pattern: look at the reader's state first, then wait on the waitset, until a deadline
 * fixed on entry. The two writer queries don't wait, so call waitForWriter() or receive a sample
 * before them, or they may return an empty string.
 */
#include "RosReader.h"

#include <stdexcept>

#include <dds/ddsi/ddsi_serdata.h>

#include "SubscriberTypes.h"

namespace {

const dds_topic_descriptor_t *descriptorOf(RosReader::Type type) {
    switch (type) {
        case RosReader::Type::LaserScan:
            return &sensor_msgs_msg_dds__LaserScan__desc;
        case RosReader::Type::PointCloud2:
            return &sensor_msgs_msg_dds__PointCloud2__desc;
        case RosReader::Type::TfMessage:
            return &tf2_msgs_msg_dds__TFMessage__desc;
        case RosReader::Type::DiagnosticArray:
            // Leaves the switch for the return below it, so every path returns a descriptor.
            // Without a default label, a compiler can warn when a new Type has no case.
            break;
    }
    return &diagnostic_msgs_msg_dds__DiagnosticArray__desc;
}

}  // namespace

RosReader::RosReader(uint32_t domain, const std::string &rosTopic, Type type, bool reliable,
                     bool transientLocal) {
    participant_ = dds_create_participant(domain, nullptr, nullptr);
    if (participant_ < 0) {
        // Nothing exists yet that would need deleting here.
        throw std::runtime_error(std::string("participant: ") + dds_strretcode(participant_));
    }
    topic_ = dds_create_topic(participant_, descriptorOf(type), ("rt" + rosTopic).c_str(), nullptr,
                              nullptr);
    dds_qos_t *qos = dds_create_qos();
    dds_qset_reliability(qos, reliable ? DDS_RELIABILITY_RELIABLE : DDS_RELIABILITY_BEST_EFFORT,
                         DDS_SECS(1));
    dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, transientLocal ? 100 : 5);
    // A TRANSIENT_LOCAL request matches only writers that offer at least that durability, and it
    // is what brings a late reader the samples written before it joined.
    dds_qset_durability(qos,
                        transientLocal ? DDS_DURABILITY_TRANSIENT_LOCAL : DDS_DURABILITY_VOLATILE);
    const dds_data_representation_id_t xcdr1 = DDS_DATA_REPRESENTATION_XCDR1;
    // The list holds one representation, so a writer that offers only XCDR2 does not match.
    dds_qset_data_representation(qos, 1, &xcdr1);
    reader_ = dds_create_reader(participant_, topic_, qos, nullptr);
    // The reader has its own copy of the QoS. Freeing it before the check covers the failure path
    // too.
    dds_delete_qos(qos);
    if (topic_ < 0 || reader_ < 0) {
        // The destructor does not run when a constructor throws, so the participant, with whatever
        // was created under it, has to be deleted here.
        dds_delete(participant_);
        throw std::runtime_error("reader on rt" + rosTopic);
    }
    waitset_ = dds_create_waitset(participant_);
    // The mask selects what wakes the waitset: new data for take(), a change of matched writers
    // for waitForWriter().
    dds_set_status_mask(reader_, DDS_DATA_AVAILABLE_STATUS | DDS_SUBSCRIPTION_MATCHED_STATUS);
    dds_waitset_attach(waitset_, reader_, reader_);
}

RosReader::~RosReader() {
    dds_delete(participant_);
}

std::vector<uint8_t> RosReader::take(std::chrono::milliseconds timeout) {
    const dds_time_t deadline = dds_time() + DDS_MSECS(timeout.count());
    for (;;) {
        struct ddsi_serdata *sample = nullptr;
        dds_sample_info_t info;
        // Takes one sample at a time and returns at the first with a payload; later ones stay in
        // the reader for the next call.
        while (dds_takecdr(reader_, &sample, 1, &info, DDS_ANY_STATE) == 1) {
            std::vector<uint8_t> bytes;
            // A sample without valid data only reports a change of instance state, such as a
            // writer going away, and is skipped.
            if (info.valid_data) {
                bytes.resize(ddsi_serdata_size(sample));
                ddsi_serdata_to_ser(sample, 0, bytes.size(), bytes.data());
            }
            // dds_takecdr hands over a reference that must be released for every sample, with or
            // without data. The bytes were copied out before this.
            ddsi_serdata_unref(sample);
            if (!bytes.empty()) {
                return bytes;
            }
        }
        // Only an error (negative) ends the wait at once. A time-out returns 0 and goes round
        // again, so data that came at the last moment is still taken before the deadline check
        // gives up.
        if (dds_time() >= deadline || dds_waitset_wait_until(waitset_, nullptr, 0, deadline) < 0) {
            return {};
        }
    }
}

bool RosReader::waitForWriter(std::chrono::milliseconds timeout) {
    const dds_time_t deadline = dds_time() + DDS_MSECS(timeout.count());
    for (;;) {
        dds_subscription_matched_status_t status;
        dds_get_subscription_matched_status(reader_, &status);
        // Counts the writers matched now, so one that has already left does not satisfy the wait.
        if (status.current_count > 0) {
            return true;
        }
        // Here 0, the time-out, also ends the wait, without another look.
        if (dds_time() >= deadline || dds_waitset_wait_until(waitset_, nullptr, 0, deadline) <= 0) {
            return false;
        }
    }
}

std::string RosReader::writerUserData() {
    dds_instance_handle_t writers[1];
    // The call returns how many writers match, which may exceed the one handle there is room for;
    // below 1 means none, or an error.
    if (dds_get_matched_publications(reader_, writers, 1) < 1) {
        return {};
    }
    dds_builtintopic_endpoint_t *endpoint = dds_get_matched_publication_data(reader_, writers[0]);
    std::string text;
    void *data = nullptr;
    size_t size = 0;
    if (endpoint != nullptr && dds_qget_userdata(endpoint->qos, &data, &size)) {
        // Copied by length, as USER_DATA is raw bytes; the buffer is the caller's to free.
        text.assign(static_cast<const char *>(data), size);
        dds_free(data);
    }
    dds_builtintopic_free_endpoint(endpoint);
    return text;
}

std::string RosReader::writerTypeName() {
    dds_instance_handle_t writers[1];
    if (dds_get_matched_publications(reader_, writers, 1) < 1) {
        return {};
    }
    dds_builtintopic_endpoint_t *endpoint = dds_get_matched_publication_data(reader_, writers[0]);
    // Copied into the string before the endpoint that owns the name is freed.
    std::string name = endpoint != nullptr && endpoint->type_name ? endpoint->type_name : "";
    dds_builtintopic_free_endpoint(endpoint);
    return name;
}
