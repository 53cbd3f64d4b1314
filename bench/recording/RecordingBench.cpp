// Costs per 2304-sample scan of recording (ROS conversion, CDR encoding, zstd chunks, CRC,
// write and flush to a file), reading back and CSV export. At 30 Hz, 1 % of a core is 333 us
// per scan.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/recording/SyntheticRoom.h"
#include "core/recording/CsvExport.h"
#include "core/recording/RecordingReader.h"
#include "core/recording/ScanRecorder.h"

namespace {

// BM_RecordScan, writeFile and the readers all use this one path, so each benchmark writes the
// file anew before it needs it, and two runs at once would disturb each other.
const std::string kFile = "/tmp/quillon_recording_bench.mcap";
constexpr int kScans = 3000;  // 35 MB

// Scan k is stamped kStartNs + k * kPeriodNs: 30 Hz with the fraction of a nanosecond dropped, so
// 3000 scans span about 100 s.
constexpr int64_t kStartNs = 1765800000000000000;
constexpr int64_t kPeriodNs = 33333333;

// Gives the read and export benchmarks their input; they cannot rely on BM_RecordScan's file,
// which that benchmark removes.
void writeFile() {
    recording::ScanRecorder recorder;
    recorder.open(kFile, {});
    recording::ScannerIdentity identity;
    identity.known = true;
    recorder.addScanner(identity);
    LaserScan scan{};
    for (int k = 0; k < kScans; ++k) {
        fillSyntheticScan(scan, static_cast<uint64_t>(k));
        // kPeriodNs is 64 bits wide, so the product is too; 2999 * 33333333 is about 1e11 and
        // would not fit an int.
        recorder.record(0, scan, static_cast<uint64_t>(k), kStartNs + k * kPeriodNs,
                        kStartNs + k * kPeriodNs);
    }
    recorder.close();
}

// state.range(0): 1 with zstd, 0 uncompressed.
void BM_RecordScan(benchmark::State &state) {
    recording::ScanRecorder recorder;
    recorder.open(kFile, {state.range(0) != 0, "bench"});
    recording::ScannerIdentity identity;
    identity.known = true;
    recorder.addScanner(identity);
    LaserScan scan{};
    uint64_t k = 0;
    for (auto _ : state) {
        // The fill runs inside the timed loop, so its cost is part of the time reported per scan.
        fillSyntheticScan(scan, k);  // a different scan each time, as zstd would see them
        const int64_t at = kStartNs + static_cast<int64_t>(k) * kPeriodNs;
        recorder.record(0, scan, k++, at, at);
    }
    recorder.close();
    state.SetBytesProcessed(static_cast<int64_t>(recorder.bytesWritten()));
    state.counters["bytes/scan"] = static_cast<double>(recorder.bytesWritten()) / double(k);
    std::remove(kFile.c_str());
}
// The fixed iteration count makes both runs write the same 3000 scans, which keeps their
// bytes/scan comparable.
BENCHMARK(BM_RecordScan)->Arg(1)->Arg(0)->Iterations(kScans)->Unit(benchmark::kMicrosecond);

void BM_ReadScan(benchmark::State &state) {
    writeFile();
    recording::RecordingReader reader;
    reader.open(kFile);
    recording::RecordedScan scan;
    for (auto _ : state) {
        // At the end of the file an iteration rewinds instead of delivering a scan, about one in
        // 3001.
        if (reader.next(scan) != recording::RecordingReader::Next::Scan) {
            reader.rewind();
        }
        benchmark::DoNotOptimize(scan.scan.ranges.data());
    }
}
BENCHMARK(BM_ReadScan)->Unit(benchmark::kMicrosecond);

void BM_ExportCsvScan(benchmark::State &state) {
    writeFile();
    std::FILE *null = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        // A new reader each time starts at scan 0 again; opening the file is therefore part of the
        // measured time.
        recording::RecordingReader reader;
        reader.open(kFile);
        bool failed = false;
        recording::exportCsv(reader, null, {0, 299}, failed);
    }
    std::fclose(null);
    state.SetItemsProcessed(state.iterations() * 300);  // scans
    std::remove(kFile.c_str());
}
BENCHMARK(BM_ExportCsvScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
