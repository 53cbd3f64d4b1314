// Validation and decoding of one scan: 24 received scan packets into the scan's ranges, the
// work the scan reader does per revolution.
#include <benchmark/benchmark.h>

#include <vector>

#include "sdk/orva20/packets/PacketEncoder.h"
#include "sdk/orva20/packets/RangeCode.h"
#include "sdk/orva20/packets/ScanPacket.h"

using namespace orva20_sdk;

namespace {

// Encodes a full scan with the given number of points per packet, mixing both special codes with
// ordinary ranges.
std::vector<ScanPacket> makeScan(int points) {
    std::vector<ScanPacket> packets(ScanPacket::kBlocksPerScan);
    for (int block = 0; block < ScanPacket::kBlocksPerScan; ++block) {
        ScanFields fields;
        fields.blockIndex = static_cast<std::uint8_t>(block);
        for (int i = 0; i < points; ++i) {
            // Numbers the point across the whole scan. Points 0 and 50 become no-return, 70
            // beyond-range, and 350, a multiple of both, no-return because that test comes first.
            // Point 71 gets 271.
            const int k = block * points + i;
            fields.ranges.push_back(k % 50 == 0   ? kRangeNoReturn
                                    : k % 70 == 0 ? kRangeBeyondRange
                                                  : static_cast<std::uint16_t>(200 + k % 900));
        }
        const auto bytes = encodeScanPacket(fields);
        packets[block].assign(bytes.data(), bytes.size());
    }
    return packets;
}

void BM_ValidateAndDecodeScan(benchmark::State &state) {
    const int points = static_cast<int>(state.range(0));
    const std::vector<ScanPacket> packets = makeScan(points);
    std::vector<float> ranges;
    for (auto _ : state) {
        // Clearing the ranges is part of the measured time, but after the first pass the vector
        // reuses its memory.
        ranges.assign(static_cast<std::size_t>(ScanPacket::kBlocksPerScan) * points, 0.0f);
        for (const ScanPacket &packet : packets) {
            if (!packet.isValid()) {
                state.SkipWithError("invalid packet");
                return;
            }
            const std::size_t n = packet.pointCount();
            // The block index places the packet, not its arrival order: with 16 points, block 3
            // starts at 48. This relies on equal point counts in all packets.
            float *out = ranges.data() + packet.blockIndex() * n;
            for (std::size_t j = 0; j < n; ++j) {
                out[j] = decodeRangeCode(packet.rangeCode(j));
            }
        }
        benchmark::DoNotOptimize(ranges.data());
        benchmark::ClobberMemory();
    }
    // One item is one whole scan, so the reported rate is scans per second.
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_ValidateAndDecodeScan)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
