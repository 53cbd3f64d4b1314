// quillon-orva20-sim: a simulated ORVA-20C scanner on UDP for trying Quillon without hardware.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "tools/orva20_sim/Simulator.h"
#include "tools/sim_host/RobotRoom.h"

namespace {

// Set by the signal handler and polled by the loop at the end of main(); it is the only link
// between the two.
std::atomic<bool> g_stop{false};

// Does nothing but store the flag, because little else is allowed inside a signal handler.
// Stopping the simulator joins in from main() once the loop sees the flag.
void onSignal(int) {
    g_stop = true;
}

// A raw string, printed exactly as laid out here. The defaults in it are typed by hand, so a
// changed default in SimulatorConfig must be changed here too.
const char *kUsage = R"(Usage: quillon-orva20-sim [options]

Simulates one ORVA-20C laser scanner on the LAN. It answers the discovery request and every
command on its UDP command port, and streams 24 scan packets per revolution to its peer
address and data port.

Device:
  --bind ADDR            local address of the command socket (default 0.0.0.0; 0.0.0.0 is
                         needed to hear the discovery broadcast)
  --port N               UDP command and discovery port (default 8200; 0 = any free port)
  --address ADDR         address the device reports as its own (default: the bind address, or
                         the local address that routes to the first host that speaks to it)
  --mask ADDR            subnet mask reported (default 255.255.255.0)
  --peer ADDR            send scans to this address (default: the sender of the last request
                         or discovery, starting with 127.0.0.1)
  --data-port N          UDP port scans are sent to (default 2368)
  --serial TEXT          serial number, at most 20 characters (default ORVA20C-SIM-000001)
  --offset N             calibration offset at start (default 250)
  --points N             range readings per scan packet, 1 to 64 (default 64)
  --rate HZ              revolutions per second (default 10)
  --room-pose X,Y,Z,R,P,Y  mounted at this pose (metres; roll, pitch, yaw in degrees) on a robot
                         in the room both simulators share, instead of its own room
  --no-stream            do not stream scans
  --reboot-ms N          silent time after a reboot (default 0)
  --control-port N       text control channel on 127.0.0.1:N (UDP; send "help")
  --apply-address        a reboot that changes the address adds it to this host and moves the
                         command socket there (bound to 0.0.0.0 it answers at every address);
                         root, isolated namespaces only

Replay:
  --replay FILE          serve the scans of an older-family recording (quillon-cli stream
                         --record) instead of the room, at the recorded pace
  --loop                 start the recording over at its end (default: the stream stops)
  --topic NAME           the LaserScan topic to serve from a recording with several
                         (default: the first); any MCAP recording with
                         sensor_msgs/msg/LaserScan in CDR plays, also other scanners'

Faults (also switchable through the control channel):
  --ignore-first-send    drop the first send of every request (the host resends after 300 ms)
  --delay-ms N           answer N ms late
  --silent               answer no command
  --silent-discovery     answer no discovery request
  --bad-checksum         wrong checksum in every answer
  --wrong-sequence       wrong sequence number in every answer
  --status N             status N in every command answer (the command is refused)
  --oversize             answers longer than 128 bytes
  --stall                stream nothing (a stalled stream)
  --trickle              stream every packet but the last of each scan (none completes)
  --invalid-scans N      every Nth scan packet is invalid
  --invalid-kind K       checksum (default), truncated, oversize or block
  -h, --help             this text
)";

// Checks only that another argument follows, not what it looks like, so a value may begin with a
// dash, as in a room pose of -1,0,0.5,0,0,90.
bool needValue(int i, int argc, const char *flag) {
    if (i + 1 >= argc) {
        std::cerr << "quillon-orva20-sim: " << flag << " needs a value\n";
        return false;
    }
    return true;
}

// Accepts a number only if the whole text was used and it is at most `max`, so "12ab" fails
// because only 2 of its 4 characters were read. "-1" fails as well: stoul wraps it to the largest
// unsigned long, which is above each limit used here. `out` may have been written even when the
// result is false.
bool toNumber(const std::string &text, unsigned long max, unsigned long &out) {
    try {
        std::size_t used = 0;
        out = std::stoul(text, &used);
        return used == text.size() && out <= max;
    } catch (const std::exception &) {
        // stoul throws for text without a leading number, the empty text included, and for numbers
        // too big for its type; both count as a bad value.
        return false;
    }
}

}  // namespace

int main(int argc, char **argv) {
    orva20_sim::SimulatorConfig config;
    for (int i = 1; i < argc; ++i) {
        // A copy of the option's name, so that messages and the comparisons below still have it
        // after a helper has moved `i` on to the value.
        const std::string arg = argv[i];
        unsigned long n = 0;
        // Reads the number after the current option and steps `i` over it, so the loop's own ++i
        // lands on the next option. For "--port 9000", `i` moves from "--port" to "9000" here. The
        // limit is checked before the callers narrow the result, so 70000 for a port ends the
        // program with code 2 instead of being cut to 16 bits.
        auto value = [&](unsigned long max) {
            if (!needValue(i, argc, argv[i]) || !toNumber(argv[i + 1], max, n)) {
                std::cerr << "quillon-orva20-sim: bad value for " << arg << "\n";
                std::exit(2);
            }
            ++i;
            return n;
        };
        // Same stepping as value(), but the text is taken as it is; what it means is left to the
        // code that uses it.
        auto text = [&]() -> std::string {
            if (!needValue(i, argc, argv[i])) {
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            // Leaves at once with success, so options after --help are not looked at, while a bad
            // one before it has already ended the program.
            return 0;
        } else if (arg == "--bind") {
            config.bindAddress = text();
        } else if (arg == "--port") {
            config.commandPort = static_cast<std::uint16_t>(value(65535));
        } else if (arg == "--address") {
            config.deviceAddress = text();
        } else if (arg == "--mask") {
            config.subnetMask = text();
        } else if (arg == "--peer") {
            config.peerAddress = text();
        } else if (arg == "--data-port") {
            config.dataPort = static_cast<std::uint16_t>(value(65535));
        } else if (arg == "--serial") {
            config.serialNumber = text();
        } else if (arg == "--offset") {
            config.calibrationOffset = static_cast<std::uint16_t>(value(65535));
        } else if (arg == "--points") {
            config.pointsPerPacket = static_cast<unsigned>(value(64));
        } else if (arg == "--rate") {
            config.scanRate = std::atof(text().c_str());
        } else if (arg == "--room-pose") {
            robot::Pose pose;
            // The pose is parsed into a local first, so config.roomPose stays empty, and the
            // scanner keeps its own room, unless the option is given and valid.
            if (!sim_host::RobotRoom::parsePose(text(), pose)) {
                std::cerr << "quillon-orva20-sim: room pose must be X,Y,Z,ROLL,PITCH,YAW\n";
                return 2;
            }
            config.roomPose = pose;
        } else if (arg == "--replay") {
            // Only stored here; the file is checked after the loop, since --topic may come later
            // on the command line and the check needs both.
            config.replayFile = text();
        } else if (arg == "--topic") {
            config.replayTopic = text();
        } else if (arg == "--apply-address") {
            config.applyAddress = true;
        } else if (arg == "--loop") {
            config.replayLoop = true;
        } else if (arg == "--no-stream") {
            // Turns off the stream setting itself, whereas --stall sets a fault and leaves that
            // setting on.
            config.streaming = false;
        } else if (arg == "--reboot-ms") {
            // At most 600000 ms, which is ten minutes; --delay-ms has the same limit.
            config.rebootDelayMs = static_cast<std::uint32_t>(value(600000));
        } else if (arg == "--control-port") {
            config.controlPort = static_cast<std::uint16_t>(value(65535));
        } else if (arg == "--ignore-first-send") {
            config.faults.ignoreFirstSend = true;
        } else if (arg == "--delay-ms") {
            config.faults.responseDelayMs = static_cast<std::uint32_t>(value(600000));
        } else if (arg == "--silent") {
            config.faults.silent = true;
        } else if (arg == "--silent-discovery") {
            config.faults.silentDiscovery = true;
        } else if (arg == "--bad-checksum") {
            config.faults.badChecksum = true;
        } else if (arg == "--wrong-sequence") {
            config.faults.wrongSequence = true;
        } else if (arg == "--status") {
            // The full 16-bit range is accepted; 0 is the success status, so giving it is the same
            // as leaving the option out.
            config.faults.status = static_cast<std::uint16_t>(value(65535));
        } else if (arg == "--oversize") {
            config.faults.oversizeResponses = true;
        } else if (arg == "--stall") {
            config.faults.stallStream = true;
        } else if (arg == "--trickle") {
            config.faults.trickleStream = true;
        } else if (arg == "--invalid-scans") {
            config.faults.invalidScanEvery = static_cast<std::uint32_t>(value(1000000));
        } else if (arg == "--invalid-kind") {
            // Chooses only how packets are spoiled. Without --invalid-scans the interval stays 0
            // and no packet is spoiled, whatever the kind.
            const std::string kind = text();
            using Kind = orva20_sim::SimulatorFaults::InvalidScan;
            if (kind == "checksum") {
                config.faults.invalidScanKind = Kind::BadChecksum;
            } else if (kind == "truncated") {
                config.faults.invalidScanKind = Kind::Truncated;
            } else if (kind == "oversize") {
                config.faults.invalidScanKind = Kind::Oversize;
            } else if (kind == "block") {
                config.faults.invalidScanKind = Kind::BadBlockIndex;
            } else {
                std::cerr << "quillon-orva20-sim: unknown invalid kind " << kind << "\n";
                return 2;
            }
        } else {
            std::cerr << "quillon-orva20-sim: unknown option " << arg << " (see --help)\n";
            return 2;
        }
    }

    // A recording that cannot be served is reported before any socket is bound, and with code 2
    // like the other command line errors. The streamer would otherwise throw the same kind of
    // message from start(), ending in code 1.
    if (!config.replayFile.empty()) {
        const std::string problem =
            orva20_sim::Replay::check(config.replayFile, config.replayTopic);
        if (!problem.empty()) {
            std::cerr << "quillon-orva20-sim: " << problem << "\n";
            return 2;
        }
    }

    // Failures from building, starting or stopping the simulator, such as a port already taken,
    // arrive as exceptions and end in code 1, apart from the code 2 of bad options.
    try {
        orva20_sim::Simulator simulator(config);
        simulator.start();
        // The port is asked of the running simulator, not read from the config, because with
        // --port 0 the real number is known only after start().
        std::cout << "quillon-orva20-sim: commands on " << config.bindAddress << ":"
                  << simulator.commandPort() << ", scans to data port " << config.dataPort;
        if (simulator.controlPort() != 0) {
            std::cout << ", control on 127.0.0.1:" << simulator.controlPort();
        }
        if (!config.replayFile.empty()) {
            std::cout << ", replaying " << config.replayFile
                      << (config.replayLoop ? " in a loop" : "");
        }
        // endl flushes, so a script reading this line through a pipe gets it, and the chosen port,
        // right away and not when the buffer fills.
        std::cout << std::endl;
        // Installed only once the simulator runs; until then a signal has its default effect and
        // ends the process directly.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        // The simulator works on its own thread, so this one only waits. The flag is looked at
        // every 100 ms, which is about the longest a stop request waits before stop() is called.
        while (!g_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        simulator.stop();
    } catch (const std::exception &error) {
        std::cerr << "quillon-orva20-sim: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
