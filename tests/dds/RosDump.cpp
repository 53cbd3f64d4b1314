// Writes what a ROS 2 subscriber receives on a topic as files, for checks by an independent
// decoder (the robot test decodes them with @foxglove/rosmsg2-serialization):
//   ros2-dump DOMAIN TOPIC scan|cloud|tf|diagnostics COUNT SECONDS DIR [--transient-local]
// DIR/0.cdr, 1.cdr, ... hold each sample's serialized bytes (encapsulation header first);
// DIR/writer holds the matched writer's type name and USER_DATA on one line, and
// DIR/receipts the receipt time (host clock, ns) of each sample. --transient-local subscribes
// as tf2's static listener does. Exit 0 once COUNT samples came, 1 at the time-out.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "RosReader.h"

int main(int argc, char **argv) {
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr,
                     "usage: ros2-dump DOMAIN TOPIC scan|cloud|tf|diagnostics COUNT SECONDS "
                     "DIR [--transient-local]\n");
        return 2;
    }
    const std::string kind = argv[3];
    const RosReader::Type type = kind == "scan"    ? RosReader::Type::LaserScan
                                 : kind == "cloud" ? RosReader::Type::PointCloud2
                                 : kind == "tf"    ? RosReader::Type::TfMessage
                                                   : RosReader::Type::DiagnosticArray;
    const int count = std::atoi(argv[4]);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[5]));
    const std::string dir = argv[6];
    const bool transientLocal = argc == 8 && std::string(argv[7]) == "--transient-local";
    try {
        RosReader reader(static_cast<uint32_t>(std::atoi(argv[1])), argv[2], type, true,
                         transientLocal);
        std::ofstream receipts(dir + "/receipts");
        int received = 0;
        while (received < count && std::chrono::steady_clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const std::vector<uint8_t> bytes = reader.take(left);
            if (bytes.empty()) {
                continue;
            }
            if (received == 0) {
                std::ofstream(dir + "/writer")
                    << reader.writerTypeName() << " " << reader.writerUserData() << "\n";
            }
            receipts << dds_time() << "\n";
            std::ofstream(dir + "/" + std::to_string(received) + ".cdr", std::ios::binary)
                .write(reinterpret_cast<const char *>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            ++received;
        }
        return received >= count ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "ros2-dump: %s\n", e.what());
        return 2;
    }
}
