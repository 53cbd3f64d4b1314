/*
 * Streams a range of scans from a recording into CSV, on standard output or into a file. The
 * arguments are checked first, then the recording is opened, and only then is the output created,
 * so an early error leaves an existing output file as it was. Afterwards a failed write is
 * reported ahead of a reading problem, and a truncated recording still counts as success.
 */
#include "cli/ExportCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/CliError.h"
#include "cli/OutputFile.h"
#include "core/PrintableText.h"
#include "core/recording/CsvExport.h"
#include "core/recording/RecordingReader.h"

ExportCommand::ExportCommand(CLI::App &program) {
    app_ = program.add_subcommand("export", "Turn a recording's scans into CSV");
    app_->add_option("FILE", file_,
                     "An MCAP recording: of `stream DEVICE --record FILE`, or any with "
                     "sensor_msgs/msg/LaserScan in CDR")
        ->required();
    app_->add_option("--topic", topic_,
                     "The LaserScan topic to export (default: the first in the file)");
    app_->add_flag("--csv", csv_, "Write CSV (the only format so far)")->required();
    app_->add_option("--from", from_, "First scan to export, counted from 0 (default 0)");
    app_->add_option("--to", to_, "Last scan to export, inclusive (default: the last)");
    app_->add_option("-o,--output", output_, "Write to this file instead of standard output");
    app_->footer(R"(
One row per sample:
  scan,time,angle,range,x,y,intensity
scan: the scan's number in the recording (0 first); time: its arrival (log time) in seconds
since the first scan; angle in radian; range, x and y in metres in the scanner's frame. A sample
without a point (range 0: no return, or a ROS +Inf, -Inf or NaN) has x and y "nan"; a scanner
without intensities gives "nan"; intensities are clamped to 0..255. Reads with numpy.loadtxt(f, delimiter=",", skiprows=1) or
pandas.read_csv(f). Memory stays flat whatever the recording's length.

Examples:
  quillon-cli export hall.mcap --csv > hall.csv
  quillon-cli export hall.mcap --csv --from 100 --to 199 -o hall-100.csv)");
}

int ExportCommand::run() {
    // Without options the range is 0 to UINT64_MAX and passes. Equal numbers are valid and select
    // a single scan, as both ends are inclusive.
    if (from_ > to_) {
        throw CliError(kExitUsage, "export: --from " + std::to_string(from_) + " is after --to " +
                                       std::to_string(to_));
    }
    // Must come before fopen: mode "w" empties the file, so an output path equal to FILE would
    // destroy the recording before it is read.
    output_file::refuseOverwritingInputs("export", "-o", output_, {file_});
    recording::RecordingReader reader;
    if (!reader.open(file_, topic_)) {
        throw CliError(kExitFailed, reader.error());
    }
    std::FILE *out = stdout;
    if (!output_.empty()) {
        out = std::fopen(output_.c_str(), "w");
        if (!out) {
            throw CliError(kExitFailed,
                           "export: cannot create " + output_ + ": " + std::strerror(errno));
        }
    }
    // Full buffering of 1 MiB keeps the many short rows from each causing a write. setvbuf has to
    // be called before anything is written to the stream.
    std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
    bool outputFailed = false;
    const bool whole = recording::exportCsv(reader, out, {from_, to_}, outputFailed);
    // Saved at once, because fclose below may change errno even when it succeeds.
    int writeErrno = errno;
    // Closing flushes the last buffered rows, so a full disk may show up only here. An earlier
    // write failure keeps its own errno. Standard output is not closed, as this code did not open
    // it.
    if (out != stdout && std::fclose(out) != 0 && !outputFailed) {
        writeErrno = errno;  // the buffered rest failed to go out
        outputFailed = true;
    }
    if (outputFailed) {
        throw CliError(kExitFailed,
                       "export: cannot write " +
                           (output_.empty() ? std::string("to standard output") : output_) + ": " +
                           std::strerror(writeErrno));
    }
    if (whole) {
        return kExitOk;
    }
    // The note goes to standard error, so that it does not end up among the CSV rows on standard
    // output.
    if (reader.status() == recording::RecordingReader::Status::Truncated) {
        // A recording cut short by a crash: every complete scan was exported.
        std::fprintf(stderr, "quillon-cli: %s\n", printableText(reader.error()).c_str());
        return kExitOk;
    }
    throw CliError(kExitFailed, reader.error());
}
