/*
 * Turns the update's callbacks into one output line per step. Entering a stage closes the previous
 * step's line with its result and opens the next; finish() closes the last one. The open text is
 * kept in line_, which is redrawn in place on a terminal and otherwise only marks that a step is
 * open. stage_ names the step that close() labels, so it may change only after the old line is
 * closed.
 */
#include "cli/FirmwareProgress.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "cli/Terminal.h"
#include "core/PrintableText.h"
#include "core/TransferFigures.h"

namespace {

std::string padded(FirmwareUpdateStage stage) {
    std::string name = stageName(stage);
    // Aligns the results at column 9 while keeping at least one space: a 4-character name is
    // filled to 9, a 10-character one to 11.
    name.resize(std::max<std::size_t>(name.size() + 1, 9), ' ');
    return name;
}

}  // namespace

FirmwareProgress::FirmwareProgress(std::FILE *out, std::string bootloader)
    : out_(out), terminal_(terminal::isTerminal(out)), bootloader_(std::move(bootloader)) {}

std::string FirmwareProgress::bar(std::uint64_t written, std::uint64_t total, double seconds) {
    const int width = 30;
    // An empty transfer counts as complete, which avoids dividing by zero. For 150000 of 600000
    // bytes the share is 0.25: floor(7.5) gives 7 '#' and 23 '.', followed by 25%. `written` must
    // not exceed `total`, or the count of dots would go negative.
    const double share = total == 0 ? 1.0 : static_cast<double>(written) / total;
    const int filled = static_cast<int>(std::floor(share * width));
    std::string text = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
    char percent[16];
    std::snprintf(percent, sizeof percent, " %3d%%  ", static_cast<int>(share * 100));
    text += percent + transferFigures(written, total, seconds);
    return text;
}

void FirmwareProgress::message(Level level, const std::string &text, bool append) {
    // Keeps the latest error that starts a new message; a text that continues an earlier one would
    // replace it with a fragment.
    if (level == Level::Error && !append) {
        lastError_ = text;
    }
}

void FirmwareProgress::stageEntered(FirmwareUpdateStage stage) {
    // Looks at the stage being left, not the new one: that the procedure moves on is what tells
    // that the step succeeded. On the first call no line is open, so close() returns without
    // printing "connected".
    switch (stage_) {
        case FirmwareUpdateStage::Connecting:
            close("connected");
            break;
        case FirmwareUpdateStage::Writing: {
            const double seconds =
                std::chrono::duration<double>(Clock::now() - writeStart_).count();
            char text[96];
            std::snprintf(text, sizeof text, "%llu bytes in %.2f s",
                          static_cast<unsigned long long>(written_), seconds);
            close(text);
            break;
        }
        case FirmwareUpdateStage::Verifying:
            close("the scanner's MD5 digest matches");
            break;
        case FirmwareUpdateStage::Committing:
            close("acknowledged");
            break;
        default:
            close("done");
            break;
    }
    // Set after the switch above, because close() takes the step's name from stage_. started_
    // keeps reached() false until a first stage is entered, although stage_ begins as Connecting.
    started_ = true;
    stage_ = stage;
    switch (stage) {
        case FirmwareUpdateStage::Connecting:
            open(padded(stage) + bootloader_);
            break;
        case FirmwareUpdateStage::Writing:
            // Both the rate in the bar and the duration in the closing line count from here.
            writeStart_ = Clock::now();
            open(padded(stage));
            break;
        default:
            open(padded(stage));
            break;
    }
}

void FirmwareProgress::connectionAttempt(int attempt, int attempts) {
    draw(padded(FirmwareUpdateStage::Connecting) + bootloader_ + ", attempt " +
             std::to_string(attempt) + " of " + std::to_string(attempts),
         true);
}

void FirmwareProgress::bytesWritten(std::uint64_t written, std::uint64_t total) {
    written_ = written;
    const double seconds = std::chrono::duration<double>(Clock::now() - writeStart_).count();
    // The last piece is drawn regardless of the time limit, so the bar does not stop short of
    // 100%.
    draw(padded(FirmwareUpdateStage::Writing) + bar(written, total, seconds), written == total);
}

void FirmwareProgress::finish(FirmwareUpdate::Outcome outcome) {
    switch (outcome) {
        case FirmwareUpdate::Outcome::Updated:
            close("requested");
            break;
        case FirmwareUpdate::Outcome::CommitUnanswered:
            close("no answer");
            // The open line belongs to the commit, so the restart gets its own line here, opened
            // and closed in one go. stage_ has to change in between to label it.
            stage_ = FirmwareUpdateStage::Rebooting;
            open(padded(stage_));
            close("requested all the same");
            break;
        case FirmwareUpdate::Outcome::CommitUnansweredNotRestarted:
            close("no answer");
            stage_ = FirmwareUpdateStage::Rebooting;
            open(padded(stage_));
            close("could not be sent");
            break;
        case FirmwareUpdate::Outcome::Stopped:
            // The byte count is added only for the writing step, where written_ tells how far the
            // image got.
            close(stage_ == FirmwareUpdateStage::Writing
                      ? "stopped after " + std::to_string(written_) + " bytes"
                      : "stopped");
            break;
        case FirmwareUpdate::Outcome::Failed:
            close(stage_ == FirmwareUpdateStage::Writing
                      ? "FAILED after " + std::to_string(written_) + " bytes"
                      : "FAILED");
            break;
    }
}

void FirmwareProgress::open(const std::string &text) {
    line_ = text;
    draw(text, true);
}

void FirmwareProgress::draw(const std::string &text, bool force) {
    // Stored even when nothing is drawn, because close() prints a result only if line_ is not
    // empty; without this a log would stay blank.
    line_ = text;
    if (!terminal_) {
        return;  // printed once, when the step ends
    }
    const Clock::time_point now = Clock::now();
    // Limits redrawing to about ten times a second, however quickly pieces are written. Forced
    // calls, such as a new step or attempt, pass.
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) {
        return;
    }
    lastDraw_ = now;
    terminal::rewriteLine(out_, text);
}

void FirmwareProgress::close(const std::string &result) {
    // No step is open, so there is nothing to finish; this also makes a second close() harmless.
    if (line_.empty()) {
        return;
    }
    // On a terminal the step's own line (a progress bar, say) gives way to its result.
    std::string text = padded(stage_);
    if (stage_ == FirmwareUpdateStage::Connecting) {
        text += bootloader_ + " ";
    }
    text += result;
    if (terminal_) {
        terminal::clearLine(out_);
    }
    std::fprintf(out_, "%s\n", printableText(text).c_str());
    // Flushed line by line, so that a log or pipe shows each finished step while the update is
    // still running.
    std::fflush(out_);
    line_.clear();
}
