// Recordings: both families' scans come back from our writer through our reader as the ROS
// conventions say; several scanners in one file, chosen by topic; outages; and one clear error
// for foreign, damaged and cut-short files after every scan before the damage.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/recording/McapWriter.h"
#include "core/recording/RecordingReader.h"
#include "core/recording/RecordingSummary.h"
#include "core/recording/ScanRecorder.h"
#include "core/ros2/EncodedLaserScan.h"
#include "core/ros2/MessageDefinitions.h"
#include "tests/recording/FileBytes.h"
#include "tests/recording/SyntheticScans.h"

namespace {

using recording::RecordedScan;
using recording::RecordingReader;
using Status = RecordingReader::Status;
using Next = RecordingReader::Next;

// The path depends only on `name`, so two callers that use one name share a file. Each test
// therefore picks its own names and removes its files when it is done.
std::string tempPath(const std::string &name) {
    return ::testing::TempDir() + "quillon_recording_" + name + ".mcap";
}

// Element k is synthetic scan number k, which the tests rely on when they compare read-back scans
// by index. Every third scan (k = 2, 5, 8, ...) has no intensities, so scans with and without them
// are mixed in one file.
std::vector<RecordedScan> syntheticScans(size_t count, size_t samples = 2304) {
    std::vector<RecordedScan> scans;
    for (size_t k = 0; k < count; ++k) {
        scans.push_back(syntheticScan(k, samples, k % 3 != 2));
    }
    return scans;
}

// Writes a complete, closed recording with one scanner and returns its path; the caller removes
// the file. The checks are EXPECT because the fatal ASSERT macros only compile in functions that
// return void.
std::string record(const std::string &name, DeviceFamily family,
                   const std::vector<RecordedScan> &scans, bool compress = true) {
    const std::string path = tempPath(name);
    recording::ScanRecorder recorder;
    EXPECT_TRUE(recorder.open(path, {compress, "quillon test"})) << recorder.error();
    const int scanner = recorder.addScanner(syntheticIdentity(family));
    EXPECT_EQ(scanner, 0);
    for (const auto &scan : scans) {
        EXPECT_TRUE(recordSynthetic(recorder, scanner, scan)) << recorder.error();
    }
    EXPECT_TRUE(recorder.close()) << recorder.error();
    return path;
}

// Reads every scan; returns how the reading ended.
Next readAll(RecordingReader &reader, std::vector<RecordedScan> &out) {
    // One scan object is reused for the whole loop, and `out` gets a copy of it each time. Scans
    // read before an error stay in `out`, so a caller can still check them after Next::Error.
    RecordedScan scan;
    Next next;
    while ((next = reader.next(scan)) == Next::Scan) {
        out.push_back(scan);
    }
    return next;
}

// Writes and reads the same 100 scans four times, once for each pairing of family and compression,
// because neither choice may change what a reader gives back beyond the family's own range limits.
TEST(RecordingFile, BothFamiliesRoundTrip) {
    const auto scans = syntheticScans(100);
    for (const DeviceFamily family : {Tavi, Legacy}) {
        for (const bool compress : {true, false}) {
            SCOPED_TRACE(std::string(family == Tavi ? "TAVI" : "ORVA-20") +
                         (compress ? ", zstd" : ", uncompressed"));
            const std::string path = record("round_trip", family, scans, compress);
            RecordingReader reader;
            ASSERT_TRUE(reader.open(path)) << reader.error();
            const recording::ScannerIdentity &id = reader.header().scanner;
            const recording::ScannerIdentity sent = syntheticIdentity(family);
            EXPECT_TRUE(id.known);
            EXPECT_EQ(id.family, family);
            EXPECT_EQ(id.model + id.serial + id.firmware + id.address,
                      sent.model + sent.serial + sent.firmware + sent.address);
            // record() names no topic when it adds the scanner, so this is the default one.
            EXPECT_EQ(id.topic, "/scan");
            EXPECT_EQ(reader.header().writer, "quillon test");
            // The first scan arrives at offset 0, so its receipt time is kSyntheticStartNs itself;
            // the header keeps it in microseconds, hence the division by 1000.
            EXPECT_EQ(reader.header().startedUnixUs, kSyntheticStartNs / 1000);
            std::vector<RecordedScan> read;
            ASSERT_EQ(readAll(reader, read), Next::End) << reader.error();
            ASSERT_EQ(read.size(), scans.size());
            std::string why;
            for (size_t k = 0; k < scans.size(); ++k) {
                ASSERT_TRUE(sameAfterRoundTrip(read[k], scans[k], family, why))
                    << "scan " << k << ": " << why;
            }
            EXPECT_TRUE(reader.closedCleanly());

            // The first reader already stands at the end of the file, so the summary gets a fresh
            // one.
            RecordingReader again;
            ASSERT_TRUE(again.open(path));
            recording::RecordingSummary summary;
            ASSERT_TRUE(recording::summarise(again, summary)) << again.error();
            EXPECT_EQ(summary.scans, 100u);
            // Drops are the gaps in the sequence numbers. The last scan is k = 99 with sequence 99
            // + 99 / 7 = 113, so the numbers 0 to 113 make 114 scans, of which 100 were recorded
            // and 14 are missing.
            EXPECT_EQ(summary.dropped, scans.back().sequence + 1 - 100);
            EXPECT_EQ(summary.minSamples, 2304u);
            // True although every third scan carries no intensities: scans without them do not
            // clear the flag.
            EXPECT_TRUE(summary.withIntensities);
            // 100 scans have 99 intervals of 33333 microseconds between them, about 3.3 s from
            // first to last.
            EXPECT_NEAR(summary.durationSeconds, 99 * 0.033333, 1e-6);
            std::remove(path.c_str());
        }
    }
}

TEST(RecordingFile, SeveralScannersByTopicWithOutages) {
    const std::string path = tempPath("two_scanners");
    recording::ScanRecorder recorder;
    ASSERT_TRUE(recorder.open(path, {true, "quillon test"}));
    const int front = recorder.addScanner(syntheticIdentity(Tavi), "/front");
    const int rear = recorder.addScanner(syntheticIdentity(Legacy), "/rear");
    // Both scanners get these same scans in turn, so each topic must give back exactly 20, in
    // order. A scan that strayed to the other topic would show in the count or in the sequence
    // numbers.
    const auto scans = syntheticScans(20, 96);
    for (const auto &scan : scans) {
        ASSERT_TRUE(recordSynthetic(recorder, front, scan));
        ASSERT_TRUE(recordSynthetic(recorder, rear, scan));
    }
    // A message of another type among the scans: it must neither come back as a scan nor add its
    // topic to the list of LaserScan topics.
    ros2msg::DiagnosticArrayMessage diagnostics;
    diagnostics.status.resize(1);
    ASSERT_TRUE(recorder.recordDiagnostics(kSyntheticStartNs, diagnostics));
    // The outage lasts 2.5 s and belongs to the rear scanner only, so the checks below can tell
    // whose it is.
    ASSERT_TRUE(recorder.recordOutage(kSyntheticStartNs, kSyntheticStartNs + 2500000000,
                                      "connection lost", rear));
    ASSERT_TRUE(recorder.close());

    // An empty topic leaves the choice to the reader, which here must take the scanner that was
    // added first, /front.
    const struct {
        std::string topic;
        DeviceFamily family;
    } cases[] = {{"", Tavi}, {"/front", Tavi}, {"/rear", Legacy}};
    for (const auto &c : cases) {
        SCOPED_TRACE("topic \"" + c.topic + "\"");
        RecordingReader reader;
        ASSERT_TRUE(reader.open(path, c.topic)) << reader.error();
        EXPECT_EQ(reader.header().scanner.family, c.family);
        std::vector<RecordedScan> read;
        ASSERT_EQ(readAll(reader, read), Next::End) << reader.error();
        ASSERT_EQ(read.size(), scans.size());
        std::string why;
        for (size_t k = 0; k < scans.size(); ++k) {
            ASSERT_TRUE(sameAfterRoundTrip(read[k], scans[k], c.family, why)) << k << why;
        }
        // The topic list and the outages describe the whole file, whichever topic was opened: the
        // outage of /rear is also seen by a reader of /front.
        EXPECT_EQ(reader.laserScanTopics(), (std::vector<std::string>{"/front", "/rear"}));
        ASSERT_EQ(reader.outages().size(), 1u);
        EXPECT_EQ(reader.outages()[0].topic, "/rear");
        EXPECT_EQ(reader.outages()[0].endNs - reader.outages()[0].startNs, 2500000000);
        EXPECT_EQ(reader.outages()[0].reason, "connection lost");
    }
    // Asking for a topic the file does not have fails in open(), and the error lists the topics
    // that could have been asked for.
    RecordingReader missing;
    EXPECT_FALSE(missing.open(path, "/side"));
    EXPECT_NE(missing.error().find("no LaserScan messages on /side (it has /front, /rear)"),
              std::string::npos)
        << missing.error();
    std::remove(path.c_str());
}

// Scanners that start together, each on its own stream thread (as publish --record does):
// each one's scans go under its own topic, and none is lost.
TEST(RecordingFile, ScannersAddedFromSeveralThreadsKeepTheirOwnScans) {
    const std::string path = tempPath("racing_scanners");
    // Many rounds, because a race between the two threads would not show in every one. All rounds
    // use one path, and each open() must replace the previous round's file, or the counts below
    // would grow.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        recording::ScanRecorder recorder;
        ASSERT_TRUE(recorder.open(path, {false, "quillon test"}));
        // Start gate: each thread counts itself in and then spins until both are there, so that
        // the two addScanner() calls fall as close together as possible.
        std::atomic<int> ready{0};
        auto scanner = [&](const std::string &topic, uint64_t k) {
            ++ready;
            while (ready.load() < 2) {
            }
            // Which thread gets index 0 is left to chance, so each one records with the index it
            // was given and never assumes a number.
            const int index = recorder.addScanner(syntheticIdentity(Tavi), topic);
            EXPECT_TRUE(recordSynthetic(recorder, index, syntheticScan(k, 16)));
        };
        std::thread a(scanner, "/a", 1);
        std::thread b(scanner, "/b", 100);
        a.join();
        b.join();
        ASSERT_TRUE(recorder.close()) << recorder.error();
        EXPECT_EQ(recorder.scansInFile(), 2u);
        // The two scans differ in their sequence numbers, 1 + 0 = 1 for /a and 100 + 14 = 114 for
        // /b, so a scan filed under the wrong topic is recognised.
        for (const auto &c : {std::make_pair("/a", syntheticScan(1, 16).sequence),
                              std::make_pair("/b", syntheticScan(100, 16).sequence)}) {
            RecordingReader reader;
            ASSERT_TRUE(reader.open(path, c.first)) << reader.error();
            std::vector<RecordedScan> read;
            ASSERT_EQ(readAll(reader, read), Next::End) << reader.error();
            ASSERT_EQ(read.size(), 1u) << c.first;
            EXPECT_EQ(read[0].sequence, c.second) << c.first;
        }
    }
    std::remove(path.c_str());
}

// `publish --record`: the bytes that went to DDS go into the file as they are, with the scan
// period the stream estimated (here 50 ms), not one the recorder measures from the stamps
// (33 ms apart); a scanner the recorder does not know records nothing.
TEST(RecordingFile, PublishedBytesGoInAsSent) {
    const std::string path = tempPath("published");
    recording::ScanRecorder recorder;
    ASSERT_TRUE(recorder.open(path, {true, "quillon test"}));
    const int scanner = recorder.addScanner(syntheticIdentity(Tavi), "/scan", "base_laser");
    const auto scans = syntheticScans(10);
    for (const auto &scan : scans) {
        const int64_t receipt = kSyntheticStartNs + scan.arrivalUs * 1000;
        const int64_t stamp = receipt - kFirstRayBeforeReceiptNs;
        // A new message for every scan, since the recorder is handed shared ownership of the bytes
        // and must not see them overwritten by the next scan.
        auto encoded = std::make_shared<ros2msg::EncodedLaserScan>();
        ros2msg::encodeLaserScan(scan.scan, Tavi, 0.05, ros2msg::timeFromNanoseconds(stamp),
                                 "base_laser", *encoded);
        // This pointer refers to the `bytes` member but shares ownership of the whole encoded
        // message. The message thus lives as long as anyone holds the bytes, and they need not be
        // copied to be handed over.
        const std::shared_ptr<const std::vector<uint8_t>> bytes(encoded, &encoded->bytes);
        // Tries an index below the valid range and one just past the only scanner. Both are
        // refused before the real call, so the later count of 10 also shows that a refused call
        // leaves nothing in the file.
        for (const int unknown : {-1, scanner + 1}) {
            EXPECT_FALSE(recorder.record(unknown, bytes, scan.sequence, receipt, stamp));
        }
        ASSERT_TRUE(recorder.record(scanner, bytes, scan.sequence, receipt, stamp));
    }
    ASSERT_TRUE(recorder.close()) << recorder.error();
    RecordingReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error();
    std::vector<RecordedScan> read;
    ASSERT_EQ(readAll(reader, read), Next::End) << reader.error();
    ASSERT_EQ(read.size(), scans.size());
    std::string why;
    for (size_t k = 0; k < scans.size(); ++k) {
        ASSERT_TRUE(sameAfterRoundTrip(read[k], scans[k], Tavi, why)) << k << why;
        // The 0.05 was given to the encoder, while the scans arrive 0.033333 s apart. Reading back
        // exactly 0.05f shows the value came from the bytes and was not recomputed.
        EXPECT_EQ(read[k].scanTime, 0.05f) << k;
    }
    std::remove(path.c_str());
}

// A file of another program with a LaserScan topic whose messages are not LaserScans.
std::string fileWithMessage(const std::string &name, const std::vector<uint8_t> &message) {
    // Schema, encoding and topic all announce a proper LaserScan, so a reader picks this channel
    // and can only find the trouble in the message bytes. The caller removes the file.
    const std::string path = tempPath(name);
    mcap::McapWriter writer;
    EXPECT_TRUE(writer.open(path, {}));
    const uint16_t schema =
        writer.addSchema(ros2msg::kLaserScanName, "ros2msg", ros2msg::kLaserScanDefinition);
    const uint16_t channel = writer.addChannel(schema, "/other/scan", "cdr");
    EXPECT_TRUE(writer.writeMessage(channel, 0, 1, 1, message.data(), message.size()));
    EXPECT_TRUE(writer.close());
    return path;
}

// A live stream's recorder on a disk slower than the scans (a pipe nobody reads: the writing
// thread blocks on it): every call returns, and what the queue has no room for is left out of
// the file, counted and said, never waited for. Once the disk takes data again, the scans
// that were queued reach it.
TEST(RecordingFile, ADiskSlowerThanTheScansLeavesScansOutAndSaysSo) {
    const std::string path = tempPath("slow_disk");
    // mkfifo() fails if the path exists, so a FIFO left by an interrupted run has to go first.
    std::remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Without O_NONBLOCK this open would wait for a writer, and the writer is only opened further
    // down on this same thread, so the test would hang here.
    const int disk = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);  // lets the writer open it
    ASSERT_GE(disk, 0);
    recording::ScanRecorder recorder;
    recording::RecordingOptions options{false, "quillon test", true};
    ASSERT_TRUE(recorder.open(path, options)) << recorder.error();
    const int scanner = recorder.addScanner(syntheticIdentity(Tavi));
    ASSERT_EQ(scanner, 0);
    // Scans of 65536 rays, 512 KiB each: the queue holds about 128 of them.
    const uint64_t total = 3 * recording::ScanRecorder::kQueuedBytes / (512 * 1024);
    // 65536 rays take 4 bytes each for range and intensity, which gives the 512 KiB. With room for
    // about 128 scans in the queue, three times its size offers about 384.
    uint64_t accepted = 0;
    for (uint64_t k = 0; k < total; ++k) {
        accepted += recordSynthetic(recorder, scanner, syntheticScan(k, 65536)) ? 1 : 0;
    }
    // Of about 384 scans, some 128 fit in the queue and a few more may be under way to the pipe,
    // so roughly 250 are dropped, well above half.
    EXPECT_GT(recorder.scansDropped(), total / 2);
    // Each scan is either accepted or counted as dropped; none may vanish without being counted.
    // Falling behind is also not a failure of the recorder, as the next check says.
    EXPECT_EQ(accepted + recorder.scansDropped(), total);
    EXPECT_FALSE(recorder.failed());
    EXPECT_EQ(recorder.droppedText(),
              "the disk is slower than the scans: " + std::to_string(recorder.scansDropped()) +
                  " scans left out of the recording");

    // The disk takes data again: what was queued is written.
    std::thread reader([disk] {
        // Clears O_NONBLOCK: otherwise read() would return -1 whenever the pipe was briefly empty
        // and end the loop early. Now it waits, and ends with 0 once the recorder has closed its
        // side.
        fcntl(disk, F_SETFL, 0);
        std::vector<char> buffer(1 << 16);
        while (::read(disk, buffer.data(), buffer.size()) > 0) {
        }
    });
    recorder.close();  // a pipe cannot be synced: only the scans written count here
    // The thread reads from `disk`, so it must have finished before the descriptor is closed.
    reader.join();
    ::close(disk);
    EXPECT_EQ(recorder.scansWritten(), accepted);
    std::remove(path.c_str());
}

// Made on the writing thread: the caller goes on at once. A file that cannot be made is said
// with opened() false; a FIFO waits for its reader, gets the whole recording once one comes,
// and says so when closed before anyone read.
TEST(RecordingFile, AFileMadeInTheBackgroundWaitsForItsReader) {
    {
        const std::string path = ::testing::TempDir() + "no_such_folder/x.mcap";
        recording::ScanRecorder recorder;
        recorder.openInBackground(path, {true, "quillon test"});
        // The file is made on the writing thread, so its failure is only certain to be known after
        // close(). That is why the checks come after it.
        recorder.close();
        EXPECT_TRUE(recorder.failed());
        EXPECT_FALSE(recorder.opened());
        EXPECT_EQ(recorder.error(), "cannot create " + path + ": No such file or directory");
    }
    {
        // A socket refuses the open as a FIFO without a reader does, but no reader will come.
        const std::string path = tempPath("background.sock");
        // bind() creates the socket file itself and fails if the path is already taken.
        std::remove(path.c_str());
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly less, so that a zero byte remains after the copied path; the zero-initialised
        // address provides it.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::copy(path.begin(), path.end(), address.sun_path);
        ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address),
                  0);
        recording::ScanRecorder recorder;
        recorder.openInBackground(path, {true, "quillon test"});
        recorder.close();
        EXPECT_TRUE(recorder.failed());
        EXPECT_EQ(recorder.error(), "cannot create " + path + ": No such device or address");
        ::close(listener);
        // Closing a socket does not remove its file.
        std::remove(path.c_str());
    }
    const std::string path = tempPath("background_fifo");
    std::remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const std::vector<RecordedScan> scans = syntheticScans(5);
    // Both passes use the same FIFO: first nobody reads it, then a thread does. Adding the scanner
    // and recording must succeed in both, since at that point no reader has come yet.
    for (const bool read : {false, true}) {
        recording::ScanRecorder recorder;
        recorder.openInBackground(path, {true, "quillon test"});
        const int scanner = recorder.addScanner(syntheticIdentity(Tavi));
        ASSERT_EQ(scanner, 0);
        for (const auto &scan : scans) {
            EXPECT_TRUE(recordSynthetic(recorder, scanner, scan));  // queued meanwhile
        }
        if (!read) {
            // close() must give up here, not wait for a reader that never comes, and it reports
            // the recording as failed although every scan was accepted.
            EXPECT_FALSE(recorder.close());
            EXPECT_FALSE(recorder.opened());
            EXPECT_EQ(recorder.error(), "nobody read " + path);
            continue;
        }
        // Only the reader thread touches `bytes` until join(), so it needs no lock. The mutex
        // guards `some`, which both threads use.
        std::string bytes;
        std::mutex mutex;
        std::condition_variable arrived;
        bool some = false;
        std::thread reader([&] {
            // This blocking open waits until the recorder opens its side of the FIFO. The read
            // loop then runs until the recorder closes it.
            const int fd = ::open(path.c_str(), O_RDONLY);
            char buffer[1 << 16];
            for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
                bytes.append(buffer, static_cast<size_t>(n));
                std::lock_guard<std::mutex> lock(mutex);
                some = true;
                arrived.notify_all();
            }
            ::close(fd);
        });
        {
            // Closed once the file is open: the writer is under way.
            std::unique_lock<std::mutex> lock(mutex);
            // Closing sooner could look like the pass without a reader. The predicate covers bytes
            // that arrived before this wait began, and the time limit turns a recorder that never
            // writes into a failed check.
            ASSERT_TRUE(arrived.wait_for(lock, std::chrono::minutes(1), [&] { return some; }));
        }
        recorder.close();  // a pipe cannot be synced: the bytes read count here
        reader.join();
        EXPECT_TRUE(recorder.opened());
        const std::string copy = tempPath("background_fifo_read");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the copy before the reader opens it.
        std::ofstream(copy, std::ios::binary) << bytes;
        RecordingReader file;
        ASSERT_TRUE(file.open(copy)) << file.error();
        recording::RecordingSummary summary;
        ASSERT_TRUE(recording::summarise(file, summary));
        EXPECT_EQ(summary.scans, scans.size());
        std::remove(copy.c_str());
    }
    std::remove(path.c_str());
}

TEST(RecordingFile, ForeignDamagedAndCutShortFilesSayWhatAndWhere) {
    const auto scans = syntheticScans(60);
    // Uncompressed, so the size follows from the samples: 40 scans of 18432 bytes and 20 without
    // intensities of 9216 make about 920 KB. The cut at two thirds then falls well after the first
    // scans.
    const std::string good = record("good", Tavi, scans, false);
    const auto bytes = readBytes(good);
    const std::string cut = tempPath("cut");
    writeBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() * 2 / 3));
    const std::string text = tempPath("text");
    writeBytes(text, std::vector<uint8_t>(100, 'x'));
    // A well-formed MCAP file whose only channel carries strings, to tell "not MCAP" from "MCAP
    // without scans".
    mcap::McapWriter empty;
    const std::string noScans = tempPath("no_scans");
    ASSERT_TRUE(empty.open(noScans, {}));
    empty.addChannel(empty.addSchema("std_msgs/msg/String", "ros2msg", "string data\n"), "/chat",
                     "cdr");
    ASSERT_TRUE(empty.close());

    // The two forged messages start with the 4-byte encapsulation header. "garbage" has only 2
    // bytes after it, too few for the first stamp field. "count" has 8 zero bytes of stamp and
    // then the frame_id length ff ff ff 7f, little-endian 2147483647, far more than the message
    // holds.
    const struct {
        const char *name;
        std::string path;
        // Where the error shows up: a bad first message already makes open() fail, while the cut
        // file opens and fails later in next(), after its whole scans.
        bool opens;
        Status status;
        size_t atLeast;  // scans read before the error
        const char *error;
    } cases[] = {
        {"cut short inside a chunk", cut, true, Status::Truncated, 1,
         ": ends inside a record at offset "},
        {"not MCAP", text, false, Status::Foreign, 0, " is not an MCAP recording"},
        {"no LaserScan", noScans, false, Status::Foreign, 0,
         " holds no sensor_msgs/msg/LaserScan messages in CDR"},
        {"not a LaserScan", fileWithMessage("garbage", {0, 1, 0, 0, 9, 9}), false, Status::Damaged,
         0, ": a message on /other/scan is not a LaserScan (the message ends early) at offset "},
        {"absurd count",
         fileWithMessage("count", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f}),
         false, Status::Damaged, 0, "(a string longer than the message)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingReader reader;
        std::vector<RecordedScan> read;
        if (reader.open(c.path)) {
            EXPECT_TRUE(c.opens);
            EXPECT_EQ(readAll(reader, read), Next::Error);
        } else {
            EXPECT_FALSE(c.opens);
        }
        // Status and error must be readable on both paths, after a failed open() as well as after
        // a failed next().
        EXPECT_EQ(reader.status(), c.status) << reader.error();
        EXPECT_GE(read.size(), c.atLeast);
        // rfind() with position 0 only matches at the start, so this checks that the error begins
        // with the path of the file.
        EXPECT_EQ(reader.error().rfind(c.path, 0), 0u) << reader.error();
        EXPECT_NE(reader.error().find(c.error), std::string::npos) << reader.error();
        std::string why;
        // Damage further on must not affect the scans before it. In the cases that fail in open(),
        // `read` is empty and the loop does nothing.
        for (size_t k = 0; k < read.size(); ++k) {
            ASSERT_TRUE(sameAfterRoundTrip(read[k], scans[k], Tavi, why)) << k << why;
        }
        std::remove(c.path.c_str());
    }
    // A file that cannot be opened at all has its own status, distinct from a foreign or damaged
    // one.
    RecordingReader missing;
    EXPECT_FALSE(missing.open(tempPath("does-not-exist")));
    EXPECT_EQ(missing.status(), Status::Unreadable);
    std::remove(good.c_str());
}

}  // namespace
