// A ROS 2 subscriber's view of a topic, for the publish tests and by hand:
//   ros2-listen DOMAIN TOPIC scan|diagnostics COUNT TIMEOUT_SECONDS
// Subscribes as a ROS 2 node with rviz2's QoS would (its own types without type information,
// XCDR1, RELIABLE KEEP_LAST 5 VOLATILE) and prints one line per message, with the matched
// writer's type name and USER_DATA first; a scan's age_ms is its receipt on this host's clock
// minus its stamp. Exit 0 once COUNT messages came, 1 at the time-out.

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dds/dds.h>

#include "SubscriberTypes.h"

namespace {

// Prints one line per scan, with the counts a reader would otherwise have to work out from the
// ranges. The age needs the seconds widened to 64 bits before they become nanoseconds: 1765800000
// times 1000000000 is far beyond 32 bits. If the stamp comes from another host, the difference
// between the two clocks is part of the age.
void printScan(const sensor_msgs_msg_dds__LaserScan_ &m) {
    uint32_t inf = 0, nan = 0, zero = 0;
    for (uint32_t i = 0; i < m.ranges._length; ++i) {
        const float r = m.ranges._buffer[i];
        inf += std::isinf(r) ? 1 : 0;
        nan += std::isnan(r) ? 1 : 0;
        zero += r == 0.0f ? 1 : 0;
    }
    // N rays span N - 1 steps, hence the + 1: 1536 rays cover 1535 increments. Rounding takes out
    // the error of the float angles. Printed next to the real length so that a mismatch can be
    // seen.
    const double rays = std::round((double(m.angle_max) - m.angle_min) / m.angle_increment) + 1;
    // Receipt on this host's clock minus the stamp of the first ray.
    const double ageMs =
        double(dds_time() - (int64_t(m.header.stamp.sec) * 1000000000 + m.header.stamp.nanosec)) /
        1e6;
    // The nanoseconds are padded to nine digits, so 42 prints as .000000042 and not as .42.
    std::printf("scan stamp=%" PRId32 ".%09" PRIu32 " frame_id=%s rays=%" PRIu32
                " rays_from_angles=%.0f angle_min=%.7f angle_max=%.7f angle_increment=%.9f "
                "time_increment=%.9g scan_time=%.6f range_min=%.3f range_max=%.1f inf=%" PRIu32
                " nan=%" PRIu32 " zero=%" PRIu32 " intensities=%" PRIu32 " age_ms=%.3f\n",
                m.header.stamp.sec, m.header.stamp.nanosec, m.header.frame_id, m.ranges._length,
                rays, m.angle_min, m.angle_max, m.angle_increment, m.time_increment, m.scan_time,
                m.range_min, m.range_max, inf, nan, zero, m.intensities._length, ageMs);
}

// Prints a header line and then one indented line per status, with the key and value pairs at its
// end.
void printDiagnostics(const diagnostic_msgs_msg_dds__DiagnosticArray_ &m) {
    std::printf("diagnostics stamp=%" PRId32 ".%09" PRIu32 " status=%" PRIu32 "\n",
                m.header.stamp.sec, m.header.stamp.nanosec, m.status._length);
    for (uint32_t i = 0; i < m.status._length; ++i) {
        const diagnostic_msgs_msg_dds__DiagnosticStatus_ &s = m.status._buffer[i];
        std::printf("  level=%u name=\"%s\" hardware_id=\"%s\" message=\"%s\"", s.level, s.name,
                    s.hardware_id, s.message);
        // The pairs continue the status line, so the line break comes only after this loop.
        for (uint32_t j = 0; j < s.values._length; ++j) {
            std::printf(" %s=\"%s\"", s.values._buffer[j].key, s.values._buffer[j].value);
        }
        std::printf("\n");
    }
}

}  // namespace

// Exit code 2 stands for a wrong call or a failed subscription, apart from the time-out's 1, so a
// script can tell them apart.
int main(int argc, char **argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: ros2-listen DOMAIN TOPIC scan|diagnostics COUNT SECONDS\n");
        return 2;
    }
    const auto domain = static_cast<uint32_t>(std::atoi(argv[1]));
    // ROS 2 puts "rt" before a topic's name on DDS: /scan is rt/scan there. The argument therefore
    // needs its leading slash.
    const std::string topicName = std::string("rt") + argv[2];
    // Any other word selects diagnostics.
    const bool scan = std::string(argv[3]) == "scan";
    const int count = std::atoi(argv[4]);
    // A fixed point in time, set before the participant exists, so finding the writer uses up part
    // of the time-out.
    const dds_time_t deadline = dds_time() + DDS_SECS(std::atoi(argv[5]));

    const dds_entity_t participant = dds_create_participant(domain, nullptr, nullptr);
    const dds_entity_t topic =
        dds_create_topic(participant,
                         scan ? &sensor_msgs_msg_dds__LaserScan__desc
                              : &diagnostic_msgs_msg_dds__DiagnosticArray__desc,
                         topicName.c_str(), nullptr, nullptr);
    dds_qos_t *qos = dds_create_qos();
    // A reliable reader does not match a best-effort writer, so such a topic ends in the time-out.
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
    dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, 5);
    // Volatile: messages written before the writer and this reader have matched are not delivered.
    dds_qset_durability(qos, DDS_DURABILITY_VOLATILE);
    const dds_data_representation_id_t xcdr1 = DDS_DATA_REPRESENTATION_XCDR1;
    dds_qset_data_representation(qos, 1, &xcdr1);
    const dds_entity_t reader = dds_create_reader(participant, topic, qos, nullptr);
    dds_delete_qos(qos);
    // One check for all three handles. A failed participant or topic is a negative handle, which
    // makes the calls that use it fail in turn.
    if (participant < 0 || topic < 0 || reader < 0) {
        std::fprintf(stderr, "ros2-listen: cannot subscribe to %s\n", topicName.c_str());
        return 2;
    }
    const dds_entity_t waitset = dds_create_waitset(participant);
    // Wakes the wait for data only; a writer that merely appears does not end it.
    dds_set_status_mask(reader, DDS_DATA_AVAILABLE_STATUS);
    dds_waitset_attach(waitset, reader, reader);

    int received = 0;
    bool toldWriter = false;
    while (received < count && dds_time() < deadline) {
        // Sleeps until data or the deadline. The result is not needed, as the take below finds out
        // whether there is data and the outer loop looks at the clock.
        dds_waitset_wait_until(waitset, nullptr, 0, deadline);
        // A null pointer asks DDS to lend its own sample memory instead of filling a buffer of
        // ours.
        void *samples[1] = {nullptr};
        dds_sample_info_t info;
        // Tests the count again, so that a burst does not print more than COUNT messages.
        while (received < count && dds_take(reader, samples, &info, 1, 1) == 1) {
            // Such a sample reports a change of state, for example a writer that has gone, and
            // does not count as a message.
            if (!info.valid_data) {
                continue;
            }
            // Done with the first message, because its publication_handle names the writer that
            // sent it.
            if (!toldWriter) {
                dds_builtintopic_endpoint_t *writer =
                    dds_get_matched_publication_data(reader, info.publication_handle);
                void *userData = nullptr;
                size_t size = 0;
                // Null if that writer is no longer matched. The line is then left out and not
                // tried again for later messages.
                if (writer != nullptr) {
                    dds_qget_userdata(writer->qos, &userData, &size);
                    // The user data comes with a length, which the precision passes on to printf.
                    std::printf("topic=%s type=%s user_data=%.*s\n", writer->topic_name,
                                writer->type_name, static_cast<int>(size),
                                static_cast<const char *>(userData));
                    dds_free(userData);
                    dds_builtintopic_free_endpoint(writer);
                }
                toldWriter = true;
            }
            if (scan) {
                printScan(*static_cast<sensor_msgs_msg_dds__LaserScan_ *>(samples[0]));
            } else {
                printDiagnostics(
                    *static_cast<diagnostic_msgs_msg_dds__DiagnosticArray_ *>(samples[0]));
            }
            // Shows each message at once even when the output goes to a pipe or a file, where it
            // would otherwise be held back.
            std::fflush(stdout);
            ++received;
            // Only after printing, as the message and its strings live in the lent memory.
            dds_return_loan(reader, samples, 1);
        }
    }
    // Deletes the topic, the reader and the waitset along with the participant.
    dds_delete(participant);
    return received >= count ? 0 : 1;
}
