// The recording file: bit-exact round trip, skipping what a reader does not know, and one
// clear error for truncated, damaged, foreign and newer files after every scan before it.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/recording/LittleEndian.h"
#include "core/recording/RecordingFormat.h"
#include "core/recording/RecordingReader.h"
#include "core/recording/RecordingSummary.h"
#include "core/recording/RecordingWriter.h"
#include "tests/recording/SyntheticScans.h"

namespace {

using recording::RecordedScan;
using recording::RecordingReader;
using Status = RecordingReader::Status;
using Next = RecordingReader::Next;

std::string tempPath(const std::string &name) {
    return ::testing::TempDir() + "quillon_recording_" + name;
}

std::vector<uint8_t> readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

recording::RecordingHeader sampleHeader() {
    recording::RecordingHeader h;
    h.family = Legacy;
    h.deviceName = "ORVA-20C [LAN 127.0.0.1:2368]";
    h.deviceAddress = "orva20://127.0.0.1";
    h.startedUnixUs = 1765800000123456;
    h.writer = "quillon-cli test";
    return h;
}

// Writes `scans` synthetic scans; closes cleanly unless `close` is false (as after a kill).
std::string writeRecording(const std::string &name, const std::vector<RecordedScan> &scans,
                           bool close = true) {
    const std::string path = tempPath(name);
    recording::RecordingWriter writer;
    EXPECT_TRUE(writer.open(path, sampleHeader())) << writer.error();
    for (const auto &scan : scans) {
        EXPECT_TRUE(writer.write(scan)) << writer.error();
    }
    if (close) {
        EXPECT_TRUE(writer.close(scans.empty() ? 0 : scans.back().arrivalUs + 5)) << writer.error();
    } else {
        EXPECT_EQ(writer.bytesWritten(), readBytes(path).size());  // flushed, nothing held back
    }
    return path;
}

std::vector<RecordedScan> syntheticScans(size_t count, size_t samples = 2304) {
    std::vector<RecordedScan> scans;
    for (size_t k = 0; k < count; ++k) {
        scans.push_back(syntheticScan(k, samples, k % 3 != 2));
    }
    return scans;
}

// Reads every scan; returns how the reading ended.
Next readAll(RecordingReader &reader, std::vector<RecordedScan> &out) {
    RecordedScan scan;
    Next next;
    while ((next = reader.next(scan)) == Next::Scan) {
        out.push_back(scan);
    }
    return next;
}

TEST(RecordingFile, RoundTripIsBitExact) {
    std::vector<RecordedScan> scans = syntheticScans(20);
    RecordedScan odd = syntheticScan(99, 5, false);  // NaN payload, -0, denormal, -inf
    odd.scan.ranges = {std::numeric_limits<float>::quiet_NaN(), -0.0f, 1e-45f,
                       -std::numeric_limits<float>::infinity(), 0.0f};
    odd.scan.intensities = {1, 2};  // any length is kept as it was
    scans.push_back(odd);
    scans.push_back(syntheticScan(100, 0, false));  // an empty scan
    const std::string path = writeRecording("roundtrip.qrec", scans);

    RecordingReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error();
    EXPECT_EQ(reader.header().versionMajor, recording::kVersionMajor);
    EXPECT_EQ(reader.header().family, Legacy);
    EXPECT_EQ(reader.header().deviceName, sampleHeader().deviceName);
    EXPECT_EQ(reader.header().deviceAddress, sampleHeader().deviceAddress);
    EXPECT_EQ(reader.header().startedUnixUs, sampleHeader().startedUnixUs);
    EXPECT_EQ(reader.header().writer, sampleHeader().writer);
    std::vector<RecordedScan> back;
    EXPECT_EQ(readAll(reader, back), Next::End);
    ASSERT_EQ(back.size(), scans.size());
    for (size_t i = 0; i < scans.size(); ++i) {
        EXPECT_TRUE(sameBits(scans[i], back[i])) << "scan " << i;
    }
    EXPECT_TRUE(reader.closedCleanly());
    EXPECT_EQ(reader.endUs(), scans.back().arrivalUs + 5);

    // A loop starts over at the first scan.
    ASSERT_TRUE(reader.rewind());
    RecordedScan first;
    ASSERT_EQ(reader.next(first), Next::Scan);
    EXPECT_TRUE(sameBits(first, scans[0]));
}

// Inserts a record after the header record of a recording's bytes.
std::vector<uint8_t> withRecordAfterHeader(std::vector<uint8_t> bytes, uint32_t type) {
    const size_t headerLength = bytes[12] | bytes[13] << 8;  // u32 length, small
    const size_t at = sizeof recording::kSignature + recording::kRecordFraming + headerLength;
    std::vector<uint8_t> record;
    recording::appendRecord(record, type, {1, 2, 3, 4, 5});
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), record.begin(), record.end());
    return bytes;
}

TEST(RecordingFile, SkipsRecordsItDoesNotKnowUnlessCritical) {
    const auto scans = syntheticScans(3, 16);
    const auto bytes = readBytes(writeRecording("known.qrec", scans));

    const std::string optional = tempPath("optional.qrec");
    writeBytes(optional, withRecordAfterHeader(bytes, 0x4000));
    RecordingReader reader;
    ASSERT_TRUE(reader.open(optional)) << reader.error();
    std::vector<RecordedScan> back;
    EXPECT_EQ(readAll(reader, back), Next::End);
    EXPECT_EQ(back.size(), 3u);
    EXPECT_EQ(reader.recordsSkipped(), 1u);

    const std::string critical = tempPath("critical.qrec");
    writeBytes(critical, withRecordAfterHeader(bytes, recording::kCriticalBit | 0x4000));
    RecordingReader strict;
    ASSERT_TRUE(strict.open(critical));
    back.clear();
    EXPECT_EQ(readAll(strict, back), Next::Error);
    EXPECT_EQ(strict.status(), Status::UnsupportedVersion);
    EXPECT_NE(strict.error().find("needs a newer Quillon"), std::string::npos) << strict.error();
}

TEST(RecordingFile, CutShortKeepsEveryCompleteScan) {
    const auto scans = syntheticScans(3, 64);
    const std::string full = writeRecording("unclosed.qrec", scans, false);
    const auto bytes = readBytes(full);
    // Sequence, arrival, flags, timestamp, sweep, counts, ranges and intensities.
    const size_t lastRecord = recording::kRecordFraming + 8 + 8 + 1 + 8 + 16 + 4 + 4 * 64 + 4 +
                              scans[2].scan.intensities.size();
    const size_t lastStart = bytes.size() - lastRecord;

    // Cut at the record boundary: the recorder died between two scans.
    {
        RecordingReader reader;
        ASSERT_TRUE(reader.open(full));
        std::vector<RecordedScan> back;
        EXPECT_EQ(readAll(reader, back), Next::End);
        EXPECT_EQ(back.size(), 3u);
        EXPECT_FALSE(reader.closedCleanly());
    }
    // Cut inside the last record, in its framing, payload and CRC.
    for (size_t keep :
         {lastStart + 1, lastStart + 7, lastStart + 8, lastStart + 100, bytes.size() - 1}) {
        const std::string path = tempPath("cut.qrec");
        writeBytes(path, std::vector<uint8_t>(bytes.begin(),
                                              bytes.begin() + static_cast<std::ptrdiff_t>(keep)));
        RecordingReader reader;
        ASSERT_TRUE(reader.open(path)) << keep;
        std::vector<RecordedScan> back;
        EXPECT_EQ(readAll(reader, back), Next::Error) << keep;
        EXPECT_EQ(reader.status(), Status::Truncated) << keep;
        ASSERT_EQ(back.size(), 2u) << keep;
        EXPECT_TRUE(sameBits(back[1], scans[1]));
        EXPECT_NE(reader.error().find("ends inside a record"), std::string::npos) << reader.error();
        EXPECT_NE(reader.error().find("the 2 scans before it are intact"), std::string::npos)
            << reader.error();
    }
}

TEST(RecordingFile, ForeignDamagedAndNewerFilesGiveOneClearError) {
    const auto good = readBytes(writeRecording("good.qrec", syntheticScans(3, 16)));
    auto flipped = good;
    flipped[flipped.size() - 30] ^= 0x10;  // inside the last scan record
    std::vector<uint8_t> newer(std::begin(recording::kSignature), std::end(recording::kSignature));
    {
        std::vector<uint8_t> payload;
        recording::ByteWriter w(payload);
        w.u16(2);
        w.u16(0);
        recording::appendRecord(newer, recording::kHeaderRecord, payload);
    }
    const std::string csv = "scan,time,angle,range,x,y,intensity\n0,0.000000,-2.3,1,1,1,nan\n";
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        bool opens;
        Status status;
        const char *says;
        size_t scansBefore;
    } cases[] = {
        {"empty", {}, false, Status::Foreign, "the file is empty", 0},
        {"csv", std::vector<uint8_t>(csv.begin(), csv.end()), false, Status::Foreign,
         "not a Quillon recording", 0},
        {"png",
         {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13},
         false,
         Status::Foreign,
         "not a Quillon recording",
         0},
        {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 5), false,
         Status::Truncated, "ends inside its signature", 0},
        {"header flipped",
         [&] {
             auto b = good;
             b[20] ^= 1;
             return b;
         }(),
         false, Status::Foreign, "header is damaged", 0},
        {"newer major", newer, false, Status::UnsupportedVersion, "version 2.0", 0},
        {"scan flipped", flipped, true, Status::Damaged, "fails its check", 2},
    };
    for (const auto &c : cases) {
        const std::string path = tempPath("case.qrec");
        writeBytes(path, c.bytes);
        RecordingReader reader;
        std::vector<RecordedScan> back;
        ASSERT_EQ(reader.open(path), c.opens) << c.name;
        if (c.opens) {
            EXPECT_EQ(readAll(reader, back), Next::Error) << c.name;
        }
        EXPECT_EQ(back.size(), c.scansBefore) << c.name;
        EXPECT_EQ(reader.status(), c.status) << c.name;
        EXPECT_EQ(reader.error().rfind(path + ": ", 0), 0u) << c.name << ": " << reader.error();
        EXPECT_NE(reader.error().find(c.says), std::string::npos)
            << c.name << ": " << reader.error();
        EXPECT_EQ(reader.error().find('\n'), std::string::npos) << c.name;
    }
    RecordingReader missing;
    EXPECT_FALSE(missing.open(tempPath("does-not-exist.qrec")));
    EXPECT_EQ(missing.status(), Status::Unreadable);
    EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
}

TEST(RecordingFile, SummaryCountsDroppedScansAndRate) {
    // Sequences 0..5 then 7..: syntheticScan leaves one gap every 7 scans; arrival 33.333 ms.
    const auto scans = syntheticScans(22, 8);
    RecordingReader reader;
    ASSERT_TRUE(reader.open(writeRecording("summary.qrec", scans)));
    recording::RecordingSummary summary;
    ASSERT_TRUE(recording::summarise(reader, summary)) << reader.error();
    EXPECT_EQ(summary.scans, 22u);
    EXPECT_EQ(summary.dropped, scans.back().sequence + 1 - 22);
    EXPECT_EQ(summary.dropped, 3u);
    EXPECT_NEAR(summary.durationSeconds, 21 * 0.033333, 1e-9);
    EXPECT_NEAR(summary.scansPerSecond, 30.0, 0.01);
    EXPECT_EQ(summary.minSamples, 8u);
    EXPECT_TRUE(summary.withIntensities);
    EXPECT_TRUE(summary.closedCleanly);
}

}  // namespace
