// Costs per 2304-sample scan of recording (encode, CRC, write and flush to a file), reading
// back and CSV export. At 30 Hz, 1 % of a core is 333 us per scan.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/recording/SyntheticRoom.h"
#include "core/recording/CsvExport.h"
#include "core/recording/RecordingReader.h"
#include "core/recording/RecordingWriter.h"
#include "core/recording/ScanRecorder.h"

namespace {

const std::string kFile = "/tmp/quillon_recording_bench.qrec";
constexpr int kScans = 3000;  // 35 MB

void writeFile() {
    recording::RecordingWriter writer;
    writer.open(kFile, {});
    LaserScan scan{};
    for (int k = 0; k < kScans; ++k) {
        fillSyntheticScan(scan, static_cast<uint64_t>(k));
        writer.write(static_cast<uint64_t>(k), k * 33333, nullptr, scan);
    }
    writer.close(0);
}

void BM_RecordScan(benchmark::State &state) {
    recording::ScanRecorder recorder;
    recording::RecordingHeader header;
    recorder.open(kFile, header);
    LaserScan scan{};
    fillSyntheticScan(scan, 1);
    uint64_t k = 0;
    for (auto _ : state) {
        recorder.record(scan, k++, recording::ScanRecorder::Clock::now());
    }
    recorder.close();
    state.SetBytesProcessed(static_cast<int64_t>(recorder.bytesWritten()));
    std::remove(kFile.c_str());
}
BENCHMARK(BM_RecordScan)->Iterations(kScans)->Unit(benchmark::kMicrosecond);

void BM_ReadScan(benchmark::State &state) {
    writeFile();
    recording::RecordingReader reader;
    reader.open(kFile);
    recording::RecordedScan scan;
    for (auto _ : state) {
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
