// The floor of `publish`: the floor of `stream` (FloorStream.h) and, per scan, the least that
// puts the same sensor_msgs/msg/LaserScan on DDS with Cyclone's C API: one participant, one
// writer with the topic, type and QoS of `publish` (RELIABLE, KEEP_LAST 5, VOLATILE, XCDR1,
// the type hash in USER_DATA), the ranges and intensities filled from the decoded blocks
// straight into the sample's arrays, one dds_write when the last block of a scan is in.
//   bench_publish_floor HOST PORT SECONDS [TOPIC [FRAME_ID]]   (TOPIC default
//   /quillon/bench_1/scan, FRAME_ID laser; prints scans written; SIGINT ends it early)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <dds/dds.h>

#include "FloorStream.h"
#include "RosMessages.h"

namespace {

constexpr unsigned kBlocksPerScan = 8;
constexpr float kAngleMin = -2.35619449f, kAngleMax = 2.35619449f;
constexpr double kRangeUnitMetres = 0.002;
constexpr double kTurn = 2.0 * 3.14159265358979323846;

int64_t wallClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

dds_sequence_float sequenceOf(std::vector<float> &values, size_t length) {
    dds_sequence_float s{};
    s._maximum = s._length = static_cast<uint32_t>(length);
    s._buffer = values.data();
    s._release = false;
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr, "usage: bench_publish_floor HOST PORT SECONDS [TOPIC [FRAME_ID]]\n");
        return 2;
    }
    const std::string topicName =
        std::string("rt") + (argc > 4 ? argv[4] : "/quillon/bench_1/scan");
    std::string frameId = argc > 5 ? argv[5] : "laser";

    const dds_entity_t participant = dds_create_participant(DDS_DOMAIN_DEFAULT, nullptr, nullptr);
    const dds_entity_t topic = dds_create_topic(participant, &sensor_msgs_msg_dds__LaserScan__desc,
                                                topicName.c_str(), nullptr, nullptr);
    dds_qos_t *qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_MSECS(100));
    dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, 5);
    dds_qset_durability(qos, DDS_DURABILITY_VOLATILE);
    const dds_data_representation_id_t xcdr1 = DDS_DATA_REPRESENTATION_XCDR1;
    dds_qset_data_representation(qos, 1, &xcdr1);
    const std::string userData =
        "typehash=RIHS01_64c191398013af96509d518dac71d5164f9382553fce5c1f8cca5be7924bd828;";
    dds_qset_userdata(qos, userData.data(), userData.size());
    const dds_entity_t writer = dds_create_writer(participant, topic, qos, nullptr);
    dds_delete_qos(qos);
    if (participant < 0 || topic < 0 || writer < 0) {
        std::fprintf(stderr, "bench_publish_floor: no DDS writer for %s\n", topicName.c_str());
        return 1;
    }

    std::vector<float> ranges, intensities;
    sensor_msgs_msg_dds__LaserScan_ sample{};
    sample.header.frame_id = frameId.data();
    sample.range_min = static_cast<float>(kRangeUnitMetres);
    sample.range_max = 30.0f;
    size_t perBlock = 0;
    bool withIntensities = false, started = false;
    int64_t firstBlockNs = 0, lastFirstBlockNs = 0;
    unsigned long long written = 0, refused = 0;
    const floor_stream::Figures f =
        floor_stream::run(argv[1], argv[2], argv[3], [&](const floor_stream::Block &b) {
            if (b.number == 0) {
                // Sized from block 0, as a scan is; its arrival is the scan's stamp.
                lastFirstBlockNs = firstBlockNs;
                firstBlockNs = wallClockNs();
                perBlock = b.count;
                withIntensities = b.intensities != nullptr;
                // Every block fills its own part.
                ranges.resize(kBlocksPerScan * perBlock);
                intensities.resize(withIntensities ? ranges.size() : 0);
                started = true;
            }
            if (!started || b.number >= kBlocksPerScan || b.count != perBlock) {
                return;
            }
            float *r = ranges.data() + b.number * perBlock;
            for (size_t i = 0; i < b.count; ++i) {
                r[i] = b.ranges[i] == 0 ? std::numeric_limits<float>::infinity()
                                        : static_cast<float>(b.ranges[i] * kRangeUnitMetres);
            }
            if (withIntensities && b.intensities != nullptr) {
                float *in = intensities.data() + b.number * perBlock;
                for (size_t i = 0; i < b.count; ++i) {
                    in[i] = b.intensities[i];
                }
            }
            if (b.number != kBlocksPerScan - 1) {
                return;
            }
            const size_t n = ranges.size();
            const double step = (double(kAngleMax) - kAngleMin) / double(n);
            const double period =
                lastFirstBlockNs == 0 ? 0.0 : double(firstBlockNs - lastFirstBlockNs) * 1e-9;
            sample.header.stamp.sec = static_cast<int32_t>(firstBlockNs / 1000000000);
            sample.header.stamp.nanosec = static_cast<uint32_t>(firstBlockNs % 1000000000);
            sample.angle_min = kAngleMin;
            sample.angle_increment = static_cast<float>(step);
            sample.angle_max = static_cast<float>(kAngleMin + step * double(n - 1));
            sample.scan_time = static_cast<float>(period);
            sample.time_increment = static_cast<float>(period * step / kTurn);
            sample.ranges = sequenceOf(ranges, n);
            sample.intensities = sequenceOf(intensities, intensities.size());
            ++(dds_write(writer, &sample) == DDS_RETCODE_OK ? written : refused);
            started = false;
        });
    std::printf("blocks %llu bytes %llu samples %llu rejected %llu scans %llu refused %llu\n",
                f.blocks, f.bytes, f.samples, f.bad, written, refused);
    dds_delete(participant);
    return 0;
}
