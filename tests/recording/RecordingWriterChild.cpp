// Writes synthetic scans to a recording as fast as it can and says "k" on standard output
// after scan k is written, until it is killed. The kill test uses it as the recorder.
#include <cstdio>

#include "core/recording/RecordingWriter.h"
#include "tests/recording/SyntheticScans.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: recording_writer_child FILE\n");
        return 2;
    }
    recording::RecordingWriter writer;
    recording::RecordingHeader header;
    header.deviceName = "synthetic";
    if (!writer.open(argv[1], header)) {
        std::fprintf(stderr, "%s\n", writer.error().c_str());
        return 1;
    }
    // Bounded in case nobody kills it; a reader that stops reading blocks it much earlier.
    for (uint64_t k = 0; k < 50000; ++k) {
        if (!writer.write(syntheticScan(k))) {
            std::fprintf(stderr, "%s\n", writer.error().c_str());
            return 1;
        }
        std::printf("%llu\n", static_cast<unsigned long long>(k));
        std::fflush(stdout);
    }
    return 3;
}
