// quillon-tavi-sim: a simulated newer-family scanner for demos and tests.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <asio.hpp>

#include "core/settings/SettingCatalogue.h"
#include "sdk/tavi/device/SettingEntries.h"
#include "sdk/tavi/transport/Datagram.h"
#include "tools/sim_host/RobotRoom.h"
#include "tools/tavi_sim/Replay.h"
#include "tools/tavi_sim/Simulator.h"
#include "tools/tavi_sim/TickUnit.h"

namespace {

// Ends with the heading for the control commands because --help prints Simulator::commandHelp()
// straight after it. The defaults are written out by hand here, so a default that changes
// elsewhere has to be changed in this text too.
const char kUsage[] = R"(Usage: quillon-tavi-sim [options]

A simulated newer-family (TAVI) laser scanner. It listens for one or more clients on a TCP
port, answers every method of the device protocol with checksummed frames, streams a
synthetic room (walls, a doorway and a window without return, a pillar, a reflective box, a
walking person) as "notification/laserScan" messages or as UDP datagrams, and turns into its
bootloader on "device/rebootToBootloader".

Network:
  --bind ADDRESS             scanner address (default 127.0.0.1)
  --port PORT                scanner TCP port, also the datagrams' source port (default 2104;
                             0 picks a free one)
  --bootloader-bind ADDRESS  bootloader address (default: the scanner address)
  --bootloader-port PORT     bootloader TCP port (default 2105)
  --control-port PORT        line-based control channel on 127.0.0.1 (default off; 0 = free)

Device:
  --model TEXT               "identity.model" (default TAVI-S1)
  --serial TEXT              "identity.serial" (default SIM-000001)
  --firmware VERSION         "version.firmware" (default 0201; below 0102 the frequency and
                             below 0201 the transport settings are hidden by the settings dialog)
  --hardware VERSION         "version.hardware" (default 0100)
  --new-firmware VERSION     version after an update whose image carries no "FWVERSION=<v>"
                             (default 0202)
  --address ADDRESS          reported "connectivity.network.ipv4.address" (default
                             192.168.10.161; applied only with --apply-address)
  --subnet MASK              reported "connectivity.network.ipv4.subnet" (default 255.255.255.0)
  --oob                      start with "transport.oob.enabled" true (datagrams)
  --oob-port PORT            "transport.oob.targetPort" (default 2368)
  --frequency HZ             "scan.frequency", 10, 15, 20, 25 or 30 (default 15)
  --points N                 points per block: 96, 144, 192 or 288 (default 288)
  --raw                      16-bit raw intensities in notifications
  --room-pose X,Y,Z,R,P,Y    mounted at this pose (metres; roll, pitch, yaw in degrees) on a
                             robot in the room both simulators share, instead of its own room
  --unthrottled              stream as fast as the client takes the blocks
  --reboot-delay MS          silence during a reboot (default 1500)
  --timestamp-unit UNIT      what one tick of the block timestamps is, 1ns to 10ms, e.g. 10us,
                             25.6us, 1ms (default 1us)
  --timestamp-start TICKS    the counter when a stream starts, e.g. 0xFFFF0000 to wrap soon
                             (default 0)
  --timestamp-per-scan       every block of a scan carries its first block's timestamp
  --announce                 announce "_tavi._tcp" over DNS-SD (isolated namespaces only)
  --name NAME                DNS-SD instance name (default "TAVI Simulator")
  --apply-address            a reboot that changes the address adds it to this host and moves
                             the scanner there (root, isolated namespaces only: it runs `ip`)

Replay:
  --replay FILE              serve the scans of a newer-family recording (quillon-cli stream
                             --record) instead of the synthetic room, at the recorded pace;
                             every client's stream starts at the first scan
  --loop                     start the recording over at its end (default: the stream stops)
  --topic NAME               the LaserScan topic to serve from a recording with several
                             (default: the first); any MCAP recording with
                             sensor_msgs/msg/LaserScan in CDR plays, also other scanners'

Faults (also switchable at run time through the control channel):
  --fault COMMAND            run a control command at start, e.g. --fault "silent on",
                             --fault "error -32603 settings/get", --fault "bootfail verify"
  --help                     this text

Control commands, one per line on the control port (answer: one line, "ok" or "error: ..."):
)";

// Accepts a decimal number that fills the whole text: "2104" passes, while "2104x" fails because
// end stops at the x. A number too big for long is clamped by strtol and then fails the 65535
// limit. The caller's minimum decides whether 0 is allowed, and out is written only on success.
bool parsePort(const char *text, long minimum, uint16_t &out) {
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < minimum || value > 65535)
        return false;
    out = static_cast<uint16_t>(value);
    return true;
}

// Returns the exit status as well as printing, so that main can report and leave in one statement.
// Status 2 stands for bad arguments, apart from the 1 used when listening fails.
int usageError(const std::string &message) {
    std::cerr << "quillon-tavi-sim: " << message << "\nTry --help.\n";
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    tavi_sim::SimOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Takes the next argument as the current flag's value and moves the loop's i past it, so
        // the value isn't read as a flag in the next round. At the end of the arguments it returns
        // false and leaves both i and out alone.
        auto value = [&](const char *&out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        const char *v = nullptr;
        uint16_t port = 0;
        if (flag == "--help" || flag == "-h") {
            std::cout << kUsage << "  " << tavi_sim::Simulator::commandHelp() << "\n";
            return 0;
        } else if (flag == "--oob") {
            options.oobEnabled = true;
        } else if (flag == "--raw") {
            options.raw = true;
        } else if (flag == "--unthrottled") {
            options.unthrottled = true;
        } else if (flag == "--announce") {
            options.announce = true;
        } else if (flag == "--apply-address") {
            options.applyAddress = true;
        } else if (flag == "--timestamp-per-scan") {
            options.timestampPerScan = true;
        } else if (flag == "--loop") {
            // Evaluating this condition consumes the next argument, so flags without a value must
            // be tested above it and flags with one below, where v is always set. The value is
            // taken whatever it looks like: "--port --raw" ends as "bad port --raw".
            options.replayLoop = true;
        } else if (!value(v)) {
            // Reached only when nothing follows the argument. A last "foo" is reported as an
            // unknown argument, but a last "--foo" as a missing value, since its name hasn't been
            // compared with the known options yet.
            return usageError(flag.rfind("--", 0) == 0 ? "missing value for " + flag
                                                       : "unknown argument " + flag);
        } else if (flag == "--bind") {
            options.bindAddress = v;
        } else if (flag == "--port") {
            if (!parsePort(v, 0, port))
                return usageError("bad port " + std::string(v));
            options.port = port;
        } else if (flag == "--bootloader-bind") {
            options.bootloaderBindAddress = v;
        } else if (flag == "--bootloader-port") {
            if (!parsePort(v, 0, port))
                return usageError("bad port " + std::string(v));
            options.bootloaderPort = port;
        } else if (flag == "--control-port") {
            // Per the usage text, 0 asks for a free port, while leaving the option out keeps the
            // channel off.
            if (!parsePort(v, 0, port))
                return usageError("bad port " + std::string(v));
            options.controlPort = port;
        } else if (flag == "--model") {
            options.model = v;
        } else if (flag == "--serial") {
            options.serial = v;
        } else if (flag == "--firmware") {
            options.firmwareVersion = v;
        } else if (flag == "--hardware") {
            options.hardwareVersion = v;
        } else if (flag == "--new-firmware") {
            options.newFirmwareVersion = v;
        } else if (flag == "--address") {
            options.ipv4Address = v;
        } else if (flag == "--subnet") {
            options.ipv4Subnet = v;
        } else if (flag == "--oob-port") {
            // The minimum is 1 here because this is a port to send to, so 0 can't mean "pick a
            // free one" as it does for the listening ports.
            if (!parsePort(v, 1, port))
                return usageError("bad port " + std::string(v));
            options.oobTargetPort = port;
        } else if (flag == "--room-pose") {
            robot::Pose pose;
            if (!sim_host::RobotRoom::parsePose(v, pose)) {
                return usageError("room pose must be X,Y,Z,ROLL,PITCH,YAW");
            }
            options.roomPose = pose;
        } else if (flag == "--frequency") {
            // The check and the list in the error message both come from the settings catalogue,
            // so the two can't drift apart. Inside this branch, value is the parsed setting and
            // hides the lambda of the same name.
            const SettingDescription &frequency =
                setting_catalogue::entry(Tavi, tavi_sdk::entry::kScanFrequency);
            SettingValue value;
            std::string reason;
            if (!frequency.parse(v, value, reason)) {
                return usageError("frequency must be " + frequency.allowed());
            }
            options.scanFrequency = static_cast<int>(value.number);
        } else if (flag == "--points") {
            // atoi gives 0 for text that doesn't start with a number, and that 0 goes through the
            // same check as any other count.
            options.pointsPerBlock = static_cast<unsigned>(std::atoi(v));
            if (!tavi_sdk::isValidPointCount(options.pointsPerBlock)) {
                return usageError("points must be 96, 144, 192 or 288");
            }
        } else if (flag == "--reboot-delay") {
            options.rebootDelayMs = std::atoi(v);
        } else if (flag == "--timestamp-unit") {
            // Writes straight into the options, which is fine because parseTickUnit leaves its
            // output untouched when it fails.
            if (!tavi_sim::parseTickUnit(v, options.timestampNsPerTick)) {
                return usageError("timestamp unit must be 1ns to 10ms, e.g. 10us or 1ms");
            }
        } else if (flag == "--timestamp-start") {
            char *end = nullptr;
            // Base 0 lets the prefix choose the notation, so 0xFFFF0000 is read as hex and 010 as
            // octal 8. The wide type keeps values beyond 32 bits intact until the range check,
            // before the cast narrows them. Starting at 0xFFFF0000 leaves 65536 ticks before the
            // counter wraps, about 66 ms at 1us per tick.
            const unsigned long long ticks = std::strtoull(v, &end, 0);
            if (end == v || *end != '\0' || ticks > 0xFFFFFFFFull) {
                return usageError("timestamp start must be 0 to 4294967295");
            }
            options.timestampStart = static_cast<uint32_t>(ticks);
        } else if (flag == "--name") {
            options.name = v;
        } else if (flag == "--replay") {
            options.replayFile = v;
        } else if (flag == "--topic") {
            options.replayTopic = v;
        } else if (flag == "--fault") {
            // Only collected here, in the order given; they need a running simulator and are
            // executed after start().
            options.commands.push_back(v);
        } else {
            return usageError("unknown option " + flag);
        }
    }

    // The addresses are parsed only to reject bad ones with a usage error, and the results are
    // dropped. Passing an error code keeps asio from throwing. An empty bootloader address is
    // skipped because it stands for the scanner's address.
    asio::error_code error;
    asio::ip::make_address_v4(options.bindAddress, error);
    if (error)
        return usageError("bad address " + options.bindAddress);
    if (!options.bootloaderBindAddress.empty()) {
        asio::ip::make_address_v4(options.bootloaderBindAddress, error);
        if (error)
            return usageError("bad address " + options.bootloaderBindAddress);
    }

    // Checked before any port is opened, so an unusable recording ends the program with its reason
    // and status 2.
    if (!options.replayFile.empty()) {
        const std::string problem =
            tavi_sim::Replay::check(options.replayFile, options.replayTopic);
        if (!problem.empty()) {
            std::cerr << "quillon-tavi-sim: " << problem << "\n";
            return 2;
        }
    }

    // The faults run once, here, so that their answers can be shown and "reboot" or
    // "bootloader" find the simulator running.
    const std::vector<std::string> faults = std::move(options.commands);
    // A moved-from vector has no guaranteed content, so it is cleared to be certain that the
    // options passed on carry no commands.
    options.commands.clear();
    // The simulator gets its own copy of the options, which leaves this one usable for the
    // messages below. What it finds out while starting, such as the port bound for --port 0, has
    // to be asked from the simulator.
    tavi_sim::Simulator simulator(options);
    try {
        simulator.start();
    } catch (const std::system_error &e) {
        std::cerr << "quillon-tavi-sim: cannot listen on " << options.bindAddress << ":"
                  << options.port << ": " << e.what() << "\n";
        return 1;
    }
    // An answer that reports an error is printed like any other and doesn't end the run.
    for (const auto &command : faults) {
        std::cout << "fault \"" << command << "\": " << simulator.command(command) << "\n";
    }
    // The scanner port is the one really bound, which matters with --port 0. The bootloader port
    // is the one asked for, since the simulator knows the bound one only once the bootloader has
    // been entered.
    std::cout << "quillon-tavi-sim: scanner on " << options.bindAddress << ":" << simulator.port()
              << ", bootloader on "
              << (options.bootloaderBindAddress.empty() ? options.bindAddress
                                                        : options.bootloaderBindAddress)
              << ":" << options.bootloaderPort;
    if (simulator.controlPort() != 0) {
        std::cout << ", control on 127.0.0.1:" << simulator.controlPort();
    }
    if (!options.replayFile.empty()) {
        std::cout << ", replaying " << options.replayFile
                  << (options.replayLoop ? " in a loop" : "");
    }
    // endl rather than "\n", because the flush lets a program reading this through a pipe learn
    // the ports before main blocks below.
    std::cout << std::endl;

    // Run until SIGINT or SIGTERM.
    asio::io_context signals;
    // Has its own io_context, run by the main thread, because the simulator's I/O runs on a
    // separate thread.
    asio::signal_set set(signals, SIGINT, SIGTERM);
    // The handler is empty because the pending wait itself is what counts: it is the only work in
    // this context, so run() blocks until one signal arrives and then returns. Without it run()
    // would return at once and the simulator would stop right after starting. The set stays
    // registered until main ends, so a second Ctrl+C during stop() doesn't kill the process.
    set.async_wait([](const asio::error_code &, int) {});
    signals.run();
    // Called from the main thread, as it joins the I/O thread and a thread can't join itself.
    simulator.stop();
    return 0;
}
