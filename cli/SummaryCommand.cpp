/*
 * Describes a recording on standard output and turns the way its reading ended into a result. The
 * constructor only registers the subcommand and binds its options to file_ and topic_, so run()
 * relies on the command line having been parsed first. run() opens the file, has summarise() go
 * through it, and only then prints, so a file that cannot be opened leaves nothing on standard
 * output. The state of the reader afterwards picks the closing line and separates success from a
 * CliError.
 */
#include "cli/SummaryCommand.h"

#include <cstdio>
#include <ctime>

#include "cli/CliError.h"
#include "core/PrintableText.h"
#include "core/recording/RecordingReader.h"
#include "core/recording/RecordingSummary.h"

namespace {

// Whole seconds only: the division drops the rest, so 1999999 gives 1970-01-01 00:00:01 UTC.
// gmtime_r writes into the local tm instead of a buffer shared between threads.
std::string utcText(int64_t unixUs) {
    const std::time_t seconds = static_cast<std::time_t>(unixUs / 1000000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

}  // namespace

SummaryCommand::SummaryCommand(CLI::App &program) {
    app_ = program.add_subcommand("summary", "Show what a recording holds");
    app_->add_option("FILE", file_,
                     "An MCAP recording: of `stream DEVICE --record FILE`, or any with "
                     "sensor_msgs/msg/LaserScan in CDR")
        ->required();
    app_->add_option("--topic", topic_,
                     "The LaserScan topic to describe (default: the first in the file)");
    app_->footer(R"(
Prints the scanner, the LaserScan topics, the number of scans and their size, the duration,
the rate, the scans dropped while recording (incomplete or invalid), the scanner's outages, and
whether the recording was closed or cut short (by a crash or kill: every scan written before
that point is kept). A file that is not such a recording, or is damaged, gets one error line
and exit code 1.

Example:
  quillon-cli summary hall.mcap)");
}

int SummaryCommand::run() {
    recording::RecordingReader reader;
    if (!reader.open(file_, topic_)) {
        throw CliError(kExitFailed, reader.error());
    }
    recording::RecordingSummary s;
    // The result is kept, not acted on yet: the figures gathered are printed either way, and a
    // false is sorted into cut short or damaged at the end.
    const bool whole = recording::summarise(reader, s);
    const auto &h = reader.header();
    // Everything below but the numbers comes from the file, written by whoever wrote it.
    std::printf("file:      %s (MCAP, written by %s)\n", printableText(file_).c_str(),
                h.writer.empty() ? "?" : printableText(h.writer).c_str());
    if (h.scanner.known) {
        std::printf("scanner:   %s%s%s, %s, %s\n", printableText(h.scanner.model).c_str(),
                    h.scanner.serial.empty() ? "" : " ", printableText(h.scanner.serial).c_str(),
                    printableText(h.scanner.address).c_str(),
                    recording::familyDescription(h.scanner.family).c_str());
    } else {
        std::printf("scanner:   not named (recorded by another program)\n");
    }
    std::string topics;
    for (const std::string &t : reader.laserScanTopics()) {
        topics += (topics.empty() ? "" : ", ") + printableText(t);
    }
    std::printf("topic:     %s (LaserScan topics: %s)\n", printableText(reader.topic()).c_str(),
                topics.c_str());
    std::printf("recorded:  %s\n", utcText(h.startedUnixUs).c_str());
    // Scans of 720 samples throughout print "of 720 samples"; sizes between 700 and 720 print the
    // range.
    if (s.minSamples == s.maxSamples) {
        std::printf("scans:     %llu of %u samples%s\n", static_cast<unsigned long long>(s.scans),
                    s.maxSamples, s.withIntensities ? ", with intensities" : "");
    } else {
        std::printf("scans:     %llu of %u to %u samples%s\n",
                    static_cast<unsigned long long>(s.scans), s.minSamples, s.maxSamples,
                    s.withIntensities ? ", with intensities" : "");
    }
    std::printf("duration:  %.3f s\n", s.durationSeconds);
    std::printf("rate:      %.2f scans/s\n", s.scansPerSecond);
    std::printf("dropped:   %llu\n", static_cast<unsigned long long>(s.dropped));
    std::printf("outages:   %zu\n", s.outages.size());
    // Both times become doubles before the subtraction, so extreme values in the file cannot
    // overflow an int64_t. Present-day stamps lose at most some hundred nanoseconds by it, far
    // below the one decimal shown.
    for (const recording::Outage &o : s.outages) {
        std::printf("  %s for %.1f s on %s: %s\n", utcText(o.startNs / 1000).c_str(),
                    (static_cast<double>(o.endNs) - static_cast<double>(o.startNs)) / 1e9,
                    printableText(o.topic).c_str(), printableText(o.reason).c_str());
    }
    // Reading to the end does not prove a proper close: a file may also stop between two records,
    // which closedCleanly tells.
    if (whole) {
        std::printf("closed:    %s\n",
                    s.closedCleanly ? "yes" : "no, cut short (every scan written before it kept)");
        return kExitOk;
    }
    // A cut inside a record still counts as success, since the scans before it have been
    // described. Standard output is flushed first so that the message follows the figures when
    // both go to one place.
    if (reader.status() == recording::RecordingReader::Status::Truncated) {
        std::printf("closed:    no, cut short inside a record (every scan before it kept)\n");
        std::fflush(stdout);
        std::fprintf(stderr, "quillon-cli: %s\n", printableText(reader.error()).c_str());
        return kExitOk;
    }
    // The figures are already printed; flushing them here keeps them ahead of the error line that
    // main() writes.
    std::fflush(stdout);
    throw CliError(kExitFailed, reader.error());
}
