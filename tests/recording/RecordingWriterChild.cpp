// Records synthetic scans as fast as it can and says "n" on standard output whenever n scans
// have reached the file, until it is killed. The kill test uses it as the recorder.
#include <cstdio>

#include "core/recording/ScanRecorder.h"
#include "tests/recording/SyntheticScans.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: recording_writer_child FILE\n");
        return 2;
    }
    recording::ScanRecorder recorder;
    if (!recorder.open(argv[1], {true, "recording_writer_child"}) ||
        recorder.addScanner(syntheticIdentity(Tavi)) != 0) {
        std::fprintf(stderr, "%s\n", recorder.error().c_str());
        return 1;
    }
    uint64_t reported = 0;
    // Bounded in case nobody kills it; a reader that stops reading blocks it much earlier.
    for (uint64_t k = 0; k < 50000; ++k) {
        if (!recordSynthetic(recorder, 0, syntheticScan(k))) {
            std::fprintf(stderr, "%s\n", recorder.error().c_str());
            return 1;
        }
        const uint64_t durable = recorder.messagesDurable();
        if (durable != reported) {
            reported = durable;
            std::printf("%llu\n", static_cast<unsigned long long>(durable));
            std::fflush(stdout);
        }
    }
    return 3;
}
