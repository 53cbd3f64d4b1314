// quillon_synth_recording FILE SECONDS [HZ]: writes a recording of 2304-sample scans at HZ
// (default 30) spanning SECONDS, as fast as the disk takes it.
#include <cstdio>
#include <cstdlib>

#include "bench/recording/SyntheticRoom.h"
#include "core/recording/ScanRecorder.h"

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: quillon_synth_recording FILE SECONDS [HZ]\n");
        return 2;
    }
    // atof gives 0 for text that is not a number, which leads to a count of 0 and a recording
    // without scans.
    const double seconds = std::atof(argv[2]);
    const double hz = argc > 3 ? std::atof(argv[3]) : 30.0;
    recording::ScanRecorder writer;
    recording::ScannerIdentity identity;
    identity.known = true;
    identity.family = Tavi;
    identity.model = "TAVI-S1";
    identity.serial = "synthetic";
    identity.address = "tavi://127.0.0.1:2104";
    // The scanner must get index 0, because record() below names it by that number.
    if (!writer.open(argv[1], {true, "quillon_synth_recording"}) ||
        writer.addScanner(identity) != 0) {
        std::fprintf(stderr, "%s\n", writer.error().c_str());
        return 1;
    }
    constexpr int64_t kStartNs = 1765800000000000000;
    // The cast drops a fraction: 1.5 s at 25 Hz is 37.5 and gives 37 scans.
    const auto count = static_cast<uint64_t>(seconds * hz);
    LaserScan scan{};
    for (uint64_t k = 0; k < count; ++k) {
        fillSyntheticScan(scan, k);
        // Computed from k instead of adding up a rounded period, so the error does not grow: at 30
        // Hz scan 1 is at 33333333 ns and scan 3 at exactly 100000000 ns.
        const auto at = kStartNs + static_cast<int64_t>(static_cast<double>(k) * 1e9 / hz);
        if (!writer.record(0, scan, k, at, at)) {
            std::fprintf(stderr, "%s\n", writer.error().c_str());
            return 1;
        }
    }
    // Closing can fail as well, so the summary is printed only after it succeeded.
    if (!writer.close()) {
        std::fprintf(stderr, "%s\n", writer.error().c_str());
        return 1;
    }
    std::printf("%llu scans, %llu bytes\n", static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(writer.bytesWritten()));
    return 0;
}
