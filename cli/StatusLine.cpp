/*
 * Formats stream health as one line of text and paces its printing, sharing the output with event
 * lines. update() asks due() first, then rewrites the line in place on a terminal or appends a
 * plain line elsewhere. drawn_ remembers that an unfinished line stands on the terminal, so that
 * event() can clear it and finish() can end it. event() also resets lastPrint_, which makes the
 * next update() print whatever the interval.
 */
#include "cli/StatusLine.h"

#include "cli/Terminal.h"
#include "core/PrintableText.h"

StatusLine::StatusLine(std::FILE *out, bool packets, bool timestamps)
    : out_(out), terminal_(terminal::isTerminal(out)), packets_(packets), timestamps_(timestamps) {}

std::string StatusLine::format(const ScanHealth::Snapshot &s) const {
    char text[320];
    const char *unit = packets_ ? "packets" : "blocks";
    char gaps[64];
    if (timestamps_) {
        std::snprintf(gaps, sizeof gaps, "%llu gaps, %llu time gaps",
                      static_cast<unsigned long long>(s.numberGaps),
                      static_cast<unsigned long long>(s.timestampGaps));
    } else {
        std::snprintf(gaps, sizeof gaps, "%llu gaps",
                      static_cast<unsigned long long>(s.numberGaps));
    }
    std::snprintf(text, sizeof text,
                  "%5.1f scans/s | %llu complete, %llu incomplete | lost %llu %s (%s), %llu "
                  "invalid | valid %.1f%% | range %.2f/%.2f/%.2f m | last scan %.1f s ago",
                  s.scansPerSecond, static_cast<unsigned long long>(s.scansComplete),
                  static_cast<unsigned long long>(s.scansIncomplete),
                  static_cast<unsigned long long>(s.blocksLost), unit, gaps,
                  static_cast<unsigned long long>(s.invalidBlocks), s.validPercent, s.rangeMin,
                  s.rangeMedian, s.rangeMax, s.sinceLastScan);
    return text;
}

bool StatusLine::due(ScanHealth::Clock::time_point now) const {
    const auto interval =
        terminal_ ? std::chrono::milliseconds(500) : std::chrono::milliseconds(1000);
    // A default time point means nothing was printed yet, or an event came since; either way the
    // read-out is due.
    return lastPrint_ == ScanHealth::Clock::time_point{} || now - lastPrint_ >= interval;
}

void StatusLine::update(const ScanHealth::Snapshot &snapshot, ScanHealth::Clock::time_point now) {
    if (!due(now)) {
        return;
    }
    lastPrint_ = now;
    std::string line = format(snapshot);
    if (terminal_) {
        terminal::rewriteLine(out_, line);
        drawn_ = true;
    } else {
        std::fprintf(out_, "%s\n", line.c_str());
        // Flushed per line, so that a log file or pipe gets it at once.
        std::fflush(out_);
    }
}

void StatusLine::event(const std::string &line) {
    event(out_, line);
}

void StatusLine::event(std::FILE *to, const std::string &line) {
    // Clears out_ even when the event goes to another stream, because both may show on the same
    // terminal; the flush puts the clearing before the event's text.
    if (terminal_ && drawn_) {
        terminal::clearLine(out_);
        std::fflush(out_);
        drawn_ = false;
    }
    std::fprintf(to, "%s\n", printableText(line).c_str());
    lastPrint_ = {};  // redraw the read-out at once
    std::fflush(to);
}

void StatusLine::finish() {
    if (terminal_ && drawn_) {
        std::fprintf(out_, "\n");
        drawn_ = false;
    }
    std::fflush(out_);
}
