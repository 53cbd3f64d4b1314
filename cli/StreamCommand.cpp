/*
 * Runs a live scan stream from one scanner, printing its health, stalls and reconnections, and
 * optionally recording it. run() connects, prepares a liveness question and a hint for the user,
 * then starts a ScannerStream whose callbacks feed the recording and queue events. A loop on the
 * calling thread wakes every tick, prints queued events, judges silence with a LivenessProbe, and
 * updates the StatusLine and the recording's health. After an interrupt or the time limit it stops
 * the stream, closes the recording, prints the summary and turns failures into a CliError.
 */
#include "cli/StreamCommand.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliError.h"
#include "cli/ConnectedDevice.h"
#include "cli/LivenessProbe.h"
#include "cli/StatusLine.h"
#include "cli/StreamOutages.h"
#include "core/Ipv4Text.h"
#include "core/PrintableText.h"
#include "core/ScanHealth.h"
#include "core/StreamRecording.h"
#include "core/connections/ScannerStream.h"
#include "core/settings/SettingCatalogue.h"
#include "sdk/orva20/device/Device.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/device/SettingEntries.h"

namespace {

constexpr auto kTick = std::chrono::milliseconds(100);
// Asking starts well before the stall limit, so that a verdict can be ready when the stall is
// reported.
constexpr double kProbeAfterSeconds = 0.5;
// A stall whose verdict is still unknown at this silence is reported without one.
constexpr double kGiveUpVerdictSeconds = 6.0;

std::atomic<bool> g_interrupted{false};

// Only stores to the atomic flag, as little else is allowed in a signal handler; printing and
// closing are left to run().
void onSignal(int) {
    g_interrupted = true;
}

// The loops look at the flag every tick; nothing relies on a signal interrupting a call.
void catchSignals() {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

std::string fixed(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Outages are timed on the steady clock; the recording keeps wall-clock times.
void recordOutage(StreamRecording &recording, const StreamOutages::Outage &outage,
                  ScanHealth::Clock::time_point now) {
    const int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // Carries a steady time over to the wall clock by its age: a moment 3 s before now becomes
    // nowNs - 3000000000.
    auto wallNs = [&](ScanHealth::Clock::time_point at) {
        return nowNs - std::chrono::duration_cast<std::chrono::nanoseconds>(now - at).count();
    };
    // An outage still open has no end yet, so it is written as lasting until now.
    recording.recordOutage(wallNs(outage.start), wallNs(outage.open ? now : outage.end),
                           outage.reason);
}

}  // namespace

// CLI11 fills the bound members while parsing, so this object has to outlive the parse, and run()
// may read them only after it.
StreamCommand::StreamCommand(CLI::App &program) {
    app_ = program.add_subcommand("stream", "Stream scans and show the stream's health live");
    app_->add_option("DEVICE", device_, "The scanner (see `info --help`)")->required();
    // Zero is accepted and means no limit, as run() tests seconds_ > 0; the upper bound is one
    // day.
    app_->add_option("-s,--seconds", seconds_, "Stop after this long (default: at Ctrl+C)")
        ->check(finiteNumber())
        ->check(CLI::Range(0.0, 86400.0));
    app_->add_option("--record", record_,
                     "Also write every scan to this MCAP recording (see `summary` and `export`)");
    app_->add_flag("--no-compress", noCompress_, "Write the recording's chunks uncompressed");
    app_->footer(R"(
The status line shows scans per second (over the last 2 s), complete and incomplete scans,
blocks (TAVI) or packets (ORVA-20) lost: gaps in their numbers, for TAVI also whole scans
missing between timestamps ("time gaps"), and invalid ones; then the share of samples with a
return and the minimum/median/maximum range of the last scan, and the time since the last scan.
On a terminal it is rewritten in place twice a second, otherwise printed once a second.
Where the stamps of the scans come from is said when it changes and in the summary: the
scanner's clock (TAVI, once its unit is learned, about a second after the start) or the
host's arrival of each scan's first block.

When no complete scan comes for 3 s (whether blocks still come or not), the stall is reported
on a line of its own, with whether the scanner still answers requests, and the stream
reconnects by itself ("reconnecting", then "scans again"), as it does at once when the
connection fails. A scanner that does not answer is tried every 0.5 s, so scans come again
within moments of its return; one that answers but does not stream is tried after 0.5 s to 8 s.
The stream ends at Ctrl+C or after --seconds with a summary and the outages; the exit code is
1 when no scan came at all, when the scanner was lost at the end, or when the recording failed
(a full disk: said at once on standard error; the stream goes on). A disk slower than the
scans leaves scans out of the recording rather than holding up the stream, and says so.

Examples:
  quillon-cli stream tavi://192.168.10.20
  quillon-cli stream orva20://192.168.10.30 --seconds 60 > health.log
  quillon-cli stream tavi://192.168.10.20 --record hall.mcap

--record writes MCAP (ROS 2 LaserScan messages on /scan, /diagnostics once a second), which
ROS 2 tools and MCAP viewers open. Scans reach the file about once a second, so a recording cut
short by a crash keeps all but the last second. Both simulators replay a recording as if it
were the scanner:
  quillon-tavi-sim --replay hall.mcap --loop)");
}

// The file, naming the scanner by family, model, serial number, firmware (TAVI) and address;
// before streaming, as it asks the scanner.
std::unique_ptr<StreamRecording> StreamCommand::openRecording(ConnectedDevice &scanner) const {
    recording::ScannerIdentity identity;
    identity.family = scanner.family();
    identity.model = scanner.model();
    identity.serial = scanner.serial();
    identity.address = scanner.label();
    if (scanner.tavi()) {
        scanner.tavi()->queryFirmwareVersion(identity.firmware);  // the older family has none
    }
    recording::RecordingOptions options;
    options.compress = !noCompress_;
    options.writer = "quillon-cli " QUILLON_VERSION;
    options.dropWhenBehind = true;  // the stream is never held up by the disk
    auto recording = std::make_unique<StreamRecording>();
    if (!recording->open(record_, identity, options)) {
        throw CliError(kExitFailed, "stream: " + recording->error());
    }
    return recording;
}

// Works in the order connect, open the recording, stream, stop, close, summarise. The summary is
// printed before the last failures are thrown, so a stream lost at the end still shows its
// figures; a failed first connection throws before it.
int StreamCommand::run() {
    std::unique_ptr<ConnectedDevice> scanner = ConnectedDevice::connect(device_);
    // Copied out now, because scanner is released below on USB and these are still needed
    // afterwards.
    const std::string label = scanner->label();
    const DeviceAddress address = scanner->address();
    const DeviceFamily family = scanner->family();
    std::unique_ptr<StreamRecording> recording;
    if (!record_.empty()) {
        recording = openRecording(*scanner);
    }

    // The stream has a connection of its own; the scanner's request connection stays for the
    // liveness questions, except on USB, where the device has one user at a time.
    std::function<bool()> ask = [] { return false; };
    // Advice for the stall line and for the final error when no scan came. It is built here, just
    // after connecting, because the scanner may no longer answer by the time it is needed.
    std::string answersHint;
    if (family == Tavi) {
        tavi_sdk::Device *device = scanner->tavi();
        // Holds a bare pointer obtained from scanner, which therefore has to stay until the probe
        // is gone; it is declared earlier and not reset on this path.
        ask = [device] {
            std::string state;
            return device->queryState(state) == tavi_sdk::RESULT_OK;
        };
        bool oob = false;
        uint16_t port = 0;
        if (device->getOobEnabled(oob) == tavi_sdk::RESULT_OK && oob) {
            device->getOobTargetPort(port);
        }
        answersHint =
            oob ? "check the UDP target port (" + std::string(tavi_sdk::entry::kOobTargetPort) +
                      " " + std::to_string(portNumber(port)) + ") and firewall"
                : std::string("it sends no scan notifications; check ") + tavi_sdk::entry::kState +
                      " with `quillon-cli get " + label + " " + tavi_sdk::entry::kState + "`";
    } else if (!scanner->usb()) {
        orva20_sdk::Device *control = scanner->legacy();
        ask = [control] {
            std::string serial;
            return control->getSerialNumber(serial);
        };
        uint16_t port = 0;
        uint32_t peer = 0;
        control->getDataChannelPort(port);
        control->getPeerAddress(peer);
        answersHint = "check that its peer address (" + std::string(legacy_entry::kPeerAddress) +
                      " " + dottedQuad(peer) + ") is this computer, its data port (" +
                      std::to_string(portNumber(port)) + ") and the firewall";
    } else {
        // Frees the device for the stream's own connection. From here scanner is null, which keeps
        // the probe off and leaves stall lines without a verdict.
        scanner.reset();
        answersHint = "it sends no scan packets";
    }

    // Transitions told by the stream's thread, printed by this one.
    std::mutex eventsMutex;
    // Filled on the stream's thread and emptied by the loop, both under eventsMutex. Declared
    // before stream, as recording is, because its callbacks refer to both and they must outlive
    // it.
    std::vector<ScannerStream::Event> events;
    ScannerStream stream(
        address,
        [&recording](const ScannerStream::Scan &scan) {
            if (recording) {
                recording->onScan(&scan.scan, scan.stampNs);
            }
        },
        [&](const ScannerStream::Event &event) {
            std::lock_guard<std::mutex> lock(eventsMutex);
            events.push_back(event);
        });
    // Set before start(), so that no lost scan can precede it. A null scan tells the recording
    // that one is missing; there is no stamp to go with it, hence the 0.
    stream.setLostScanCallback([&recording] {
        if (recording) {
            recording->onScan(nullptr, 0);
        }
    });
    stream.start();

    catchSignals();
    StatusLine status(stdout, family == Legacy, family == Tavi);
    bool stallReported = false;
    bool recordingFailureSaid = false;
    bool droppingSaid = false;
    StreamOutages outages;
    ScannerStream::Status state = stream.status();
    {
        // Scoped to the loop, so it is destroyed before the stream is stopped and while scanner
        // still exists for ask.
        LivenessProbe probe(ask);
        for (;;) {
            std::this_thread::sleep_for(kTick);
            const auto now = ScanHealth::Clock::now();
            // The median of the last scan's ranges only when the read-out is drawn.
            const bool withMedian = status.due(now);
            state = stream.status(withMedian);
            const ScanHealth::Snapshot &snapshot = state.health;
            if (state.state == ScannerStream::State::Connecting && !state.reason.empty()) {
                break;  // the first connection failed: said below
            }
            // Taken out under the lock and printed outside it, so that slow terminal output does
            // not hold up the stream's thread.
            std::vector<ScannerStream::Event> told;
            {
                std::lock_guard<std::mutex> lock(eventsMutex);
                told.swap(events);
            }
            for (const ScannerStream::Event &event : told) {
                if (event.kind == ScannerStream::Event::Kind::Lost) {
                    status.event(event.line);
                    outages.begin(now, event.reason);
                } else if (event.kind == ScannerStream::Event::Kind::ScansAgain) {
                    // Said here as well as after a stall: a closed connection is taken for lost
                    // at once, before any stall is reported.
                    status.event("scans from " + label + " again");
                    // Cleared so that the silence test below does not announce the same recovery a
                    // second time.
                    stallReported = false;
                    outages.end(now);
                    // The count guards back() against an empty list, for scans that return with no
                    // outage begun.
                    if (recording && outages.count() > 0) {
                        recordOutage(*recording, outages.all().back(), now);
                    }
                } else if (event.kind == ScannerStream::Event::Kind::Stamps) {
                    status.event(event.line);
                }
            }
            const double silence = snapshot.sinceLastScan;
            probe.setWanted(silence >= kProbeAfterSeconds && scanner != nullptr);
            if (!stallReported && silence >= kStallSeconds) {
                const auto since = now - std::chrono::duration_cast<ScanHealth::Clock::duration>(
                                             std::chrono::duration<double>(silence));
                const LivenessProbe::Verdict verdict =
                    scanner ? probe.verdictSince(since, now) : LivenessProbe::Verdict::Unknown;
                // An unknown verdict holds the line back. With a 3 s stall limit, nothing is
                // printed at 3.1 s without a verdict; an answer by 3.4 s is told along with the
                // stall, and at 6 s the stall is told without one. With no scanner to ask, it is
                // told at once.
                if (verdict != LivenessProbe::Verdict::Unknown ||
                    silence >= kGiveUpVerdictSeconds || !scanner) {
                    std::string line = "no scan for " + fixed("%.1f", silence) + " s from " + label;
                    if (verdict == LivenessProbe::Verdict::Answers) {
                        line += "; the scanner answers requests: " + answersHint;
                    } else if (verdict == LivenessProbe::Verdict::Silent) {
                        line += "; the scanner stopped answering: check its power and cable";
                    }
                    status.event(line);
                    stallReported = true;
                }
            } else if (stallReported && silence < kStallSeconds / 2) {
                // Covers scans that return without a ScansAgain event. Half the limit, 1.5 s for a
                // 3 s stall, keeps a stream hovering around the limit from flipping between the
                // two messages.
                status.event("scans from " + label + " again");
                stallReported = false;
            }
            // An event resets the pacing, so the read-out can become due after state was read
            // without the median. snapshot refers to state.health and so sees the fresh values,
            // while silence keeps the earlier one.
            if (!withMedian && status.due(now)) {
                state = stream.status();  // an event above has the read-out drawn at once
            }
            status.update(snapshot, now);
            if (recording) {
                recording->onHealth(snapshot, state.stamps);
                // Told on standard error, so that it is seen even when the status lines are
                // redirected to a file; the flag keeps it to one line for the whole run.
                if (!recordingFailureSaid && recording->failed()) {
                    status.event(stderr,
                                 "quillon-cli: stream: recording failed: " + recording->failure() +
                                     "; streaming goes on without it");
                    recordingFailureSaid = true;
                }
                if (!droppingSaid && !recording->droppedText().empty()) {
                    status.event(stderr, "quillon-cli: stream: recording: " +
                                             recording->droppedText() + " so far");
                    droppingSaid = true;
                }
            }
            if (g_interrupted || (seconds_ > 0 && snapshot.seconds >= seconds_)) {
                break;
            }
        }
        probe.setWanted(false);
    }
    // Has to come before recording->close(), as the stream's callbacks write to the recording.
    stream.stop();
    status.finish();
    if (state.state == ScannerStream::State::Connecting && !state.reason.empty()) {
        throw CliError(kExitFailed, label + ": stream: " + state.reason + "; try again");
    }
    if (recording) {
        // With no ScansAgain the loop never wrote this outage, so it goes in here, before close(),
        // lasting until now.
        if (outages.count() > 0 && outages.all().back().open) {
            recordOutage(*recording, outages.all().back(), ScanHealth::Clock::now());
        }
        // Read before close() to tell a failure of closing from an earlier one, which the throw
        // further down reports.
        const bool failedBefore = recording->failed();
        const bool closed = recording->close();
        std::string line = "recorded " + std::to_string(recording->scansInFile()) + " scans (" +
                           std::to_string(recording->bytesWritten()) + " bytes) to " + record_;
        if (!closed && !failedBefore) {
            line += "; closing failed: " + recording->error();
        }
        if (!recording->droppedText().empty()) {
            line += "; " + recording->droppedText();
        }
        std::printf("%s\n", printableText(line).c_str());
    }

    const ScannerStream::Status last = stream.status();
    const ScanHealth::Snapshot &s = last.health;
    const char *unit = family == Tavi ? "blocks" : "packets";
    // The bracket opened here is closed by the last printf, with the time gaps added between them
    // for TAVI only: "5 lost (2 gaps, 1 time gaps), 0 invalid".
    std::printf(
        "summary of %s over %.1f s: %llu scans (%llu complete, %llu incomplete) at %.2f "
        "scans/s; %llu %s received, %llu lost (%llu gaps",
        label.c_str(), s.seconds,
        static_cast<unsigned long long>(s.scansComplete + s.scansIncomplete),
        static_cast<unsigned long long>(s.scansComplete),
        static_cast<unsigned long long>(s.scansIncomplete), s.averageScansPerSecond,
        static_cast<unsigned long long>(s.blocksReceived), unit,
        static_cast<unsigned long long>(s.blocksLost),
        static_cast<unsigned long long>(s.numberGaps));
    if (family == Tavi) {
        std::printf(", %llu time gaps", static_cast<unsigned long long>(s.timestampGaps));
    }
    std::printf("), %llu invalid; valid samples %.1f%%; ranges %.2f to %.2f m\n",
                static_cast<unsigned long long>(s.invalidBlocks), s.totalValidPercent,
                s.totalRangeMin, s.totalRangeMax);
    if (!last.stamps.empty()) {
        std::printf("stamps from the %s\n", last.stamps.c_str());
    }
    std::fflush(stdout);

    if (outages.count() > 0) {
        std::printf("%s\n",
                    printableText(outages.summary(label, ScanHealth::Clock::now())).c_str());
        std::fflush(stdout);
    }
    // From here the first failure found decides the message: the recording, then a lost scanner,
    // then no scan at all. The figures are already printed and flushed, so a throw does not cost
    // them.
    if (recording && recording->failed()) {
        throw CliError(kExitFailed, "stream: recording failed: " + recording->failure());
    }
    // Uses the loop's last state, taken before stop(); scans received earlier do not make up for
    // being lost at the end.
    if (state.state == ScannerStream::State::Reconnecting) {
        throw CliError(kExitFailed, label + ": stream: lost at the end (" + state.reason +
                                        "); it had not come back");
    }
    if (!s.hasScan) {
        throw CliError(kExitFailed, label + ": stream: no scan in " + fixed("%.1f", s.seconds) +
                                        " s; " + answersHint);
    }
    return kExitOk;
}
