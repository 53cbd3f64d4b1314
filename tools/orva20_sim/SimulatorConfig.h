#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/robot/Pose.h"

namespace orva20_sim {

// Misbehaviour on demand. Every field at its default means a well-behaved device.
struct SimulatorFaults {
    // Drop the first datagram of every request (keyed by command and sequence), answer resends.
    bool ignoreFirstSend = false;
    // Answer this many milliseconds late.
    std::uint32_t responseDelayMs = 0;
    // Answer nothing at all (commands only; discovery still answers unless silentDiscovery).
    bool silent = false;
    bool silentDiscovery = false;
    // Store checksum + 1 in every answer.
    bool badChecksum = false;
    // Echo sequence + 1.
    bool wrongSequence = false;
    // Status field of every command answer (0 = success); the command is then not carried out.
    std::uint16_t status = 0;
    // Pad every answer to 200 bytes (longer than the host's 128-byte buffer).
    bool oversizeResponses = false;
    // Send no scan packets (the stream stalls) while set.
    bool stallStream = false;
    // Send every scan packet but the last of each revolution (no scan completes) while set.
    bool trickleStream = false;
    // Every Nth scan packet is invalid (0 = none, 1 = all), of the kind below.
    std::uint32_t invalidScanEvery = 0;
    enum class InvalidScan {
        BadChecksum,
        Truncated,
        Oversize,
        BadBlockIndex
    } invalidScanKind = InvalidScan::BadChecksum;
};

// How the simulated device starts. Addresses are dotted text; empty means "choose" as below.
struct SimulatorConfig {
    // Local address of the command socket. 0.0.0.0 also answers the discovery broadcast.
    std::string bindAddress = "0.0.0.0";
    // UDP port of requests and discovery; 0 picks a free port (tests).
    std::uint16_t commandPort = 8200;
    // The address the device reports as its own; empty: the bind address, or when that is
    // 0.0.0.0 the local address that routes to the first host that speaks to it.
    std::string deviceAddress;
    std::string subnetMask = "255.255.255.0";
    // Fixed peer the scans go to; empty: follow the sender of the last request or discovery
    // (until a SetPeerAddress is applied by a reboot), starting with 127.0.0.1.
    std::string peerAddress;
    // UDP port the scans go to (the data channel port).
    std::uint16_t dataPort = 2368;
    // At most 20 bytes, zero-padded on the wire.
    std::string serialNumber = "ORVA20C-SIM-000001";
    std::uint16_t calibrationOffset = 250;
    // Range codes per scan packet (1..64), 24 packets per revolution.
    unsigned pointsPerPacket = 64;
    // Revolutions per second.
    double scanRate = 10.0;
    // Stream scans at all.
    bool streaming = true;
    // After a reboot the device is silent (no answers, no scans) this long.
    std::uint32_t rebootDelayMs = 0;
    // A reboot that changes the address adds the new address to the host and moves the command
    // socket there (root, isolated namespaces only).
    bool applyAddress = false;
    // Mounted at this pose on a robot in the room both simulators share (sim_host::RobotRoom),
    // instead of the scanner's own room.
    std::optional<robot::Pose> roomPose;
    // Serve the scans of this recording instead of the room (see Replay), at the recorded
    // pace; at its end start over (loop) or stop streaming.
    std::string replayFile;
    std::string replayTopic;  // empty: the recording's first LaserScan topic
    bool replayLoop = false;
    // Local UDP port of the text control channel on 127.0.0.1; 0 = none.
    std::uint16_t controlPort = 0;
    SimulatorFaults faults;
};

}  // namespace orva20_sim
