#include "cli/SummaryCommand.h"

#include <cstdio>
#include <ctime>

#include "cli/CliError.h"
#include "core/recording/RecordingReader.h"
#include "core/recording/RecordingSummary.h"

namespace {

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
    app_->add_option("FILE", file_, "A recording made by `stream DEVICE --record FILE`")
        ->required();
    app_->footer(R"(
Prints the scanner, the number of scans and their size, the duration, the rate, the scans
dropped while recording (incomplete or invalid), and whether the recording was closed or cut
short (by a crash or kill: every complete scan before that point is kept). A file that is not
a recording, or is damaged, gets one error line and exit code 1.

Example:
  quillon-cli summary hall.qrec)");
}

int SummaryCommand::run() {
    recording::RecordingReader reader;
    if (!reader.open(file_)) {
        throw CliError(kExitFailed, reader.error());
    }
    recording::RecordingSummary s;
    const bool whole = recording::summarise(reader, s);
    const auto &h = reader.header();
    std::printf("file:      %s (recording format %u.%u, written by %s)\n", file_.c_str(),
                h.versionMajor, h.versionMinor, h.writer.empty() ? "?" : h.writer.c_str());
    std::printf("scanner:   %s, %s, %s\n", h.deviceName.c_str(), h.deviceAddress.c_str(),
                recording::familyDescription(h.family).c_str());
    std::printf("recorded:  %s\n", utcText(h.startedUnixUs).c_str());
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
    if (whole) {
        std::printf("closed:    %s\n",
                    s.closedCleanly ? "yes" : "no, cut short between two scans (every scan kept)");
        return kExitOk;
    }
    if (reader.status() == recording::RecordingReader::Status::Truncated) {
        std::printf("closed:    no, cut short inside a scan (every complete scan kept)\n");
        std::fflush(stdout);
        std::fprintf(stderr, "quillon-cli: %s\n", reader.error().c_str());
        return kExitOk;
    }
    std::fflush(stdout);
    throw CliError(kExitFailed, reader.error());
}
