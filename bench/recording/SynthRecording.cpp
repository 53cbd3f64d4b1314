// quillon_synth_recording FILE SECONDS [HZ]: writes a recording of 2304-sample scans at HZ
// (default 30) spanning SECONDS, as fast as the disk takes it.
#include <cstdio>
#include <cstdlib>

#include "bench/recording/SyntheticRoom.h"
#include "core/recording/RecordingWriter.h"

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: quillon_synth_recording FILE SECONDS [HZ]\n");
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    const double hz = argc > 3 ? std::atof(argv[3]) : 30.0;
    recording::RecordingWriter writer;
    recording::RecordingHeader header;
    header.family = Tavi;
    header.deviceName = "TAVI-S1 [synthetic]";
    header.deviceAddress = "tavi://127.0.0.1:2104";
    header.writer = "quillon_synth_recording";
    if (!writer.open(argv[1], header)) {
        std::fprintf(stderr, "%s\n", writer.error().c_str());
        return 1;
    }
    const auto count = static_cast<uint64_t>(seconds * hz);
    LaserScan scan{};
    for (uint64_t k = 0; k < count; ++k) {
        fillSyntheticScan(scan, k);
        const auto arrival = static_cast<int64_t>(static_cast<double>(k) * 1e6 / hz);
        if (!writer.write(k, arrival, nullptr, scan)) {
            std::fprintf(stderr, "%s\n", writer.error().c_str());
            return 1;
        }
    }
    if (!writer.close(static_cast<int64_t>(seconds * 1e6))) {
        std::fprintf(stderr, "%s\n", writer.error().c_str());
        return 1;
    }
    std::printf("%llu scans, %llu bytes\n", static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(writer.bytesWritten()));
    return 0;
}
