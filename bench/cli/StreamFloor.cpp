// The floor of `stream`: receiving and decoding a TAVI notification stream (FloorStream.h),
// nothing else.
//   bench_stream_floor HOST PORT SECONDS   (prints blocks, bytes and decoded samples; SIGINT
//   ends it early)
#include <cstdio>

#include "FloorStream.h"

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_stream_floor HOST PORT SECONDS\n");
        return 2;
    }
    const floor_stream::Figures f =
        floor_stream::run(argv[1], argv[2], argv[3], [](const floor_stream::Block &) {});
    std::printf("blocks %llu bytes %llu samples %llu rejected %llu\n", f.blocks, f.bytes, f.samples,
                f.bad);
    return 0;
}
