#include "cli/StreamCommand.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include "cli/CliError.h"
#include "cli/LivenessProbe.h"
#include "cli/Scanner.h"
#include "cli/StatusLine.h"
#include "cli/StreamRecording.h"
#include "core/Ipv4Text.h"
#include "core/ScanAssembly.h"
#include "core/ScanHealth.h"
#include "core/scanners/StreamReaders.h"
#include "sdk/orva20/device/Device.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/tavi/device/Device.h"

namespace {

// Newer-family requests and block reads while streaming: short, so that Ctrl+C ends a read
// soon. Requests on a working link take milliseconds.
constexpr int kTaviStreamTimeoutMs = 500;
constexpr auto kTick = std::chrono::milliseconds(100);
constexpr double kProbeAfterSeconds = 0.5;
constexpr double kGiveUpVerdictSeconds = 6.0;

std::atomic<bool> g_interrupted{false};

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

}  // namespace

StreamCommand::StreamCommand(CLI::App &program) {
    app_ = program.add_subcommand("stream", "Stream scans and show the stream's health live");
    app_->add_option("DEVICE", device_, "The scanner (see `info --help`)")->required();
    app_->add_option("-s,--seconds", seconds_, "Stop after this long (default: at Ctrl+C)")
        ->check(CLI::Range(0.0, 86400.0));
    app_->add_option("--record", record_,
                     "Also write every scan to this recording (see `summary` and `export`)");
    app_->footer(R"(
The status line shows scans per second (over the last 2 s), complete and incomplete scans,
blocks (TAVI) or packets (ORVA-20) lost: gaps in their numbers, for TAVI also whole scans
missing between timestamps ("time gaps"), and invalid ones; then the share of samples with a
return and the minimum/median/maximum range of the last scan, and the time since the last scan.
On a terminal it is rewritten in place twice a second, otherwise printed once a second.

When no scan comes for 2 s the stall is reported on a line of its own, with whether the scanner
still answers requests. The stream ends at Ctrl+C or after --seconds with a summary; the exit
code is 1 when no scan came at all.

Examples:
  quillon-cli stream tavi://192.168.10.20
  quillon-cli stream orva20://192.168.10.30 --seconds 60 > health.log
  quillon-cli stream tavi://192.168.10.20 --record hall.qrec

--record writes each scan as it arrives, so a recording cut short by a crash keeps every scan
before it. Both simulators replay a recording as if it were the scanner:
  quillon-tavi-sim --replay hall.qrec --loop)");
}

int StreamCommand::run() {
    std::unique_ptr<Scanner> scanner = Scanner::connect(device_);
    const std::string label = scanner->label();
    const auto start = ScanHealth::Clock::now();
    std::unique_ptr<ScanHealth> health;
    std::unique_ptr<orva20_sdk::Device> legacyData;  // LAN: bound on the scanner's data port
    std::function<bool()> ask;
    std::string answersHint;
    std::atomic<bool> stop{false};
    std::string readFailure;
    std::atomic<bool> readerDone{false};
    std::thread reader;
    std::unique_ptr<StreamRecording> recording;
    ScanObserver onScan;
    if (!record_.empty()) {
        recording = std::make_unique<StreamRecording>(record_, *scanner);
        onScan = [&recording](const LaserScan *scan, const ScanArrival &arrival) {
            recording->onScan(scan, arrival.deviceTimestampUs);
        };
    }

    if (scanner->family() == Tavi) {
        tavi_sdk::Device &device = *scanner->tavi();
        bool oob = false;
        uint16_t port = 0;
        const bool knowsOob = device.getOobEnabled(oob) == tavi_sdk::RESULT_OK;
        if (knowsOob && oob) {
            device.getOobTargetPort(port);
        }
        device.close();
        const int opened = device.open();  // now with the data channel, when the scanner uses one
        if (opened != tavi_sdk::RESULT_OK) {
            throw CliError(
                opened == tavi_sdk::RESULT_ADDRESS_IN_USE ? kExitFailed : kExitUnreachable,
                label + ": stream: " + scanner->describeResult(opened) +
                    (opened == tavi_sdk::RESULT_ADDRESS_IN_USE
                         ? " (UDP " + std::to_string(portNumber(port)) +
                               "); is Quillon streaming it? Stop that program or "
                               "change transport.oob.targetPort"
                         : std::string("; try again")));
        }
        const int started = device.startStreaming();
        if (started != tavi_sdk::RESULT_OK) {
            device.close();
            throw CliError(kExitFailed, label + ": stream: starting the stream failed: " +
                                            scanner->describeResult(started) + "; try again");
        }
        device.setTimeout(kTaviStreamTimeoutMs);
        health = std::make_unique<ScanHealth>(scan_assembly::kTaviBlocksPerScan, start);
        ask = [&device] {
            std::string state;
            return device.queryState(state) == tavi_sdk::RESULT_OK;
        };
        answersHint = oob ? "check the UDP target port (transport.oob.targetPort " +
                                std::to_string(portNumber(port)) + ") and firewall"
                          : "it sends no scan notifications; check status.state with "
                            "`quillon-cli get " +
                                label + " status.state`";
        reader = std::thread([&] {
            readFailure = readTaviStream(device, *health, stop, onScan);
            readerDone = true;
        });
    } else {
        orva20_sdk::Device *data = scanner->legacy();
        if (!scanner->usb()) {
            uint16_t port = 0;
            uint32_t peer = 0;
            if (!scanner->legacy()->getDataChannelPort(port)) {
                throw CliError(kExitFailed, label +
                                                ": stream: reading the data port failed; "
                                                "try again");
            }
            scanner->legacy()->getPeerAddress(peer);
            legacyData = std::make_unique<orva20_sdk::Device>(
                orva20_sdk::LanLocation(scanner->networkAddress(), port), scanner->address().port);
            if (legacyData->open() != orva20_sdk::Status::Success) {
                throw CliError(kExitFailed,
                               label + ": stream: UDP port " + std::to_string(portNumber(port)) +
                                   " (the scanner's data port) is in use by another program; is "
                                   "Quillon streaming it? Stop that program and try again");
            }
            data = legacyData.get();
            answersHint = "check that its peer address (network.peerAddress " + dottedQuad(peer) +
                          ") is this computer, its data port (" + std::to_string(portNumber(port)) +
                          ") and the firewall";
        } else {
            answersHint = "it sends no scan packets";
        }
        health = std::make_unique<ScanHealth>(scan_assembly::kLegacyBlocksPerScan, start);
        orva20_sdk::Device *control = scanner->legacy();
        ask = [control] {
            std::string serial;
            return control->getSerialNumber(serial);
        };
        reader = std::thread([&, data] {
            readFailure = readLegacyStream(*data, *health, stop, onScan);
            readerDone = true;
        });
    }

    catchSignals();
    StatusLine status(stdout, scanner->family() == Legacy, scanner->family() == Tavi);
    bool stallReported = false;
    {
        LivenessProbe probe(ask);
        for (;;) {
            std::this_thread::sleep_for(kTick);
            const auto now = ScanHealth::Clock::now();
            const ScanHealth::Snapshot snapshot = health->snapshot(now);
            const double silence = snapshot.sinceLastScan;
            probe.setWanted(silence >= kProbeAfterSeconds);
            if (!stallReported && silence >= kStallSeconds) {
                const auto since = now - std::chrono::duration_cast<ScanHealth::Clock::duration>(
                                             std::chrono::duration<double>(silence));
                const LivenessProbe::Verdict verdict = probe.verdictSince(since, now);
                if (verdict != LivenessProbe::Verdict::Unknown ||
                    silence >= kGiveUpVerdictSeconds) {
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
                status.event("scans from " + label + " again");
                stallReported = false;
            }
            status.update(snapshot, now);
            if (g_interrupted || readerDone || (seconds_ > 0 && snapshot.seconds >= seconds_)) {
                break;
            }
        }
        probe.setWanted(false);
    }
    stop = true;
    reader.join();
    if (scanner->family() == Tavi) {
        if (readFailure.empty()) {
            scanner->tavi()->stopStreaming();
        }
        scanner->tavi()->close();
    }
    status.finish();
    if (recording) {
        std::printf("%s\n", recording->finish().c_str());
        if (!recording->failure().empty()) {
            std::fflush(stdout);
            std::fprintf(stderr, "quillon-cli: stream: %s\n", recording->failure().c_str());
        }
    }

    const ScanHealth::Snapshot s = health->snapshot(ScanHealth::Clock::now());
    const char *unit = scanner->family() == Tavi ? "blocks" : "packets";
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
    if (scanner->family() == Tavi) {
        std::printf(", %llu time gaps", static_cast<unsigned long long>(s.timestampGaps));
    }
    std::printf("), %llu invalid; valid samples %.1f%%; ranges %.2f to %.2f m\n",
                static_cast<unsigned long long>(s.invalidBlocks), s.totalValidPercent,
                s.totalRangeMin, s.totalRangeMax);
    std::fflush(stdout);

    if (!readFailure.empty()) {
        throw CliError(kExitFailed, label + ": stream: " + readFailure + "; try again");
    }
    if (!s.hasScan) {
        throw CliError(kExitFailed, label + ": stream: no scan in " + fixed("%.1f", s.seconds) +
                                        " s; " + answersHint);
    }
    return kExitOk;
}
