// CSV export (rows, special values, ranges of scans) and the player the simulators replay
// from (recorded intervals, looping).

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "core/recording/CsvExport.h"
#include "core/recording/RecordingPlayer.h"
#include "core/recording/RecordingReader.h"
#include "core/recording/ScanRecorder.h"
#include "tests/recording/SyntheticScans.h"

namespace {

using recording::RecordedScan;

// Writes small recordings of four-sample scans and checks the exact CSV text and playback
// intervals that come back. The scans go through ScanRecorder into a file, which exportCsv reads
// through a RecordingReader and RecordingPlayer opens by path. Ranges of 0 and infinity stand for
// samples without a usable point: both come out with range 0 and nan for x and y. Arrival times
// are in microseconds and decide both the time column and the intervals.
RecordedScan fourSamples(uint64_t sequence, int64_t arrivalUs, bool intensities) {
    RecordedScan r;
    r.sequence = sequence;
    r.arrivalUs = arrivalUs;
    r.scan.angle_min = 0.0f;
    r.scan.angle_max = 3.14159274f;  // quarter-turn steps: 0, pi/4, pi/2, 3pi/4
    r.scan.range_min = 0.0f;
    r.scan.range_max = 30.0f;
    r.scan.ranges = {2.0f, 0.0f, 1.5f, __builtin_inff()};
    if (intensities) {
        r.scan.intensities = {10, 20, 255, 0};
    }
    return r;
}

std::string writeFile(const std::string &name, const std::vector<RecordedScan> &scans) {
    const std::string path = ::testing::TempDir() + "quillon_export_" + name;
    recording::ScanRecorder recorder;
    EXPECT_TRUE(recorder.open(path, {}));
    // The scanner must be added before its scans; the 0 returned is the number passed to
    // recordSynthetic below.
    EXPECT_EQ(recorder.addScanner(syntheticIdentity(Tavi)), 0);
    for (const auto &s : scans) {
        EXPECT_TRUE(recordSynthetic(recorder, 0, s));
    }
    EXPECT_TRUE(recorder.close());
    return path;
}

std::string exportToString(const std::string &path, recording::CsvRange range) {
    recording::RecordingReader reader;
    EXPECT_TRUE(reader.open(path));
    char *text = nullptr;
    size_t size = 0;
    // The buffer and size are final only after fclose, so the string is built after it. The buffer
    // then belongs to the caller, hence the free.
    FILE *out = open_memstream(&text, &size);
    bool outputFailed = false;
    EXPECT_TRUE(recording::exportCsv(reader, out, range, outputFailed)) << reader.error();
    std::fclose(out);
    std::string result(text, size);
    free(text);
    return result;
}

TEST(RecordingExport, OneRowPerSampleWithPointsAndMissingValues) {
    const std::string path = writeFile(
        "rows.mcap",
        {fourSamples(0, 0, true), fourSamples(1, 1500001, false), fourSamples(2, 3000000, true)});
    // The angle step is the full span divided by 4, not 3, so the last sample lies at 2.356 and
    // not at angle_max. The tiny x at a quarter turn is rounding: the float nearest pi/2 lies
    // slightly above it, and its cosine times 1.5 gives -6.56e-08. Scan 1 has no intensities, so
    // its last column is nan.
    EXPECT_EQ(exportToString(path, {}),
              "scan,time,angle,range,x,y,intensity\n"
              "0,0.000000,0,2,2,0,10\n"
              "0,0.000000,0.7853982,0,nan,nan,20\n"
              "0,0.000000,1.5707964,1.5,-6.5567086e-08,1.5,255\n"
              "0,0.000000,2.3561945,0,nan,nan,0\n"
              "1,1.500001,0,2,2,0,nan\n"
              "1,1.500001,0.7853982,0,nan,nan,nan\n"
              "1,1.500001,1.5707964,1.5,-6.5567086e-08,1.5,nan\n"
              "1,1.500001,2.3561945,0,nan,nan,nan\n"
              "2,3.000000,0,2,2,0,10\n"
              "2,3.000000,0.7853982,0,nan,nan,20\n"
              "2,3.000000,1.5707964,1.5,-6.5567086e-08,1.5,255\n"
              "2,3.000000,2.3561945,0,nan,nan,0\n");
    // Both ends of the range are included, so {1, 1} is scan 1 alone. The newline in the searches
    // ties the number to the start of a row.
    const std::string middle = exportToString(path, {1, 1});
    EXPECT_EQ(middle.find("\n0,"), std::string::npos);
    EXPECT_EQ(middle.find("\n2,"), std::string::npos);
    EXPECT_NE(middle.find("\n1,1.500001,0,2,2,0,nan\n"), std::string::npos) << middle;
}

TEST(RecordingPlayer, HandsOutScansWithTheirRecordedIntervalsAndLoops) {
    const std::string path = writeFile(
        "play.mcap",
        {fourSamples(0, 1000, true), fourSamples(1, 51000, true), fourSamples(2, 151000, true)});
    recording::RecordingPlayer player;
    ASSERT_TRUE(player.open(path, true)) << player.error();
    RecordedScan scan;
    int64_t interval = 0;
    // Each interval is the time to the next scan: 51000 - 1000 = 50000, then 151000 - 51000 =
    // 100000. The last scan has no successor and gets 75000, the mean of those two, before the
    // loop starts again at scan 0.
    const struct {
        uint64_t sequence;
        int64_t interval;
    } expected[] = {{0, 50000}, {1, 100000}, {2, 75000}, {0, 50000}, {1, 100000}};
    for (const auto &e : expected) {
        ASSERT_TRUE(player.next(scan, interval));
        EXPECT_EQ(scan.sequence, e.sequence);
        EXPECT_EQ(interval, e.interval);
    }

    recording::RecordingPlayer once;
    ASSERT_TRUE(once.open(path, false));
    int played = 0;
    // next() returns false at the end, so the empty error afterwards is what shows that playback
    // finished normally.
    while (once.next(scan, interval)) {
        ++played;
    }
    EXPECT_EQ(played, 3);
    EXPECT_TRUE(once.error().empty());
}

}  // namespace
