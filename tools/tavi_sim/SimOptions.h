#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/robot/Pose.h"

namespace tavi_sim {

// Everything the simulator can be started with; main() fills it from flags, tests directly.
// Port 0 picks an ephemeral port (see Simulator::port()).
struct SimOptions {
    std::string bindAddress = "127.0.0.1";  // scanner TCP port and the datagram source
    uint16_t port = 2104;                   // scanner TCP port; datagrams leave from it too
    std::string bootloaderBindAddress;      // empty: same as bindAddress
    uint16_t bootloaderPort = 2105;
    int controlPort = -1;  // line-based control channel on 127.0.0.1; -1 off, 0 ephemeral

    std::string model = "TAVI-S1";
    std::string serial = "SIM-000001";
    std::string firmwareVersion = "0201";
    std::string hardwareVersion = "0100";
    std::string newFirmwareVersion = "0202";  // after an update whose image names none

    // Initial device settings (running and persisted).
    std::string ipv4Address = "192.168.10.161";
    std::string ipv4Subnet = "255.255.255.0";
    bool oobEnabled = false;
    uint16_t oobTargetPort = 2368;
    int scanFrequency = 15;

    unsigned pointsPerBlock = 288;  // 96, 144, 192 or 288
    bool raw = false;               // 16-bit raw intensities in notifications
    bool unthrottled = false;       // stream as fast as the connection takes it
    int rebootDelayMs = 1500;       // silence during a reboot

    // Block timestamps: the counter's unit, its value when a stream starts (it wraps at 2^32),
    // and whether every block of a scan carries the value of its first block.
    double timestampNsPerTick = 1000;
    uint32_t timestampStart = 0;
    bool timestampPerScan = false;

    bool announce = false;  // DNS-SD announcement (only inside an isolated namespace)
    std::string name = "TAVI Simulator";

    // A reboot that changes "connectivity.network.ipv4.address" adds the new address to the
    // host and moves the scanner there (isolated namespaces only; see AddressChange).
    bool applyAddress = false;

    // Mounted at this pose on a robot in the room both simulators share (sim_host::RobotRoom),
    // instead of the scanner's own synthetic room.
    std::optional<robot::Pose> roomPose;

    // Serve the scans of this recording instead of the synthetic room (see Replay).
    std::string replayFile;
    std::string replayTopic;  // empty: the recording's first LaserScan topic
    bool replayLoop = false;

    // Control commands run right after start, e.g. "silent on" (see Simulator::command).
    std::vector<std::string> commands;
};

}  // namespace tavi_sim
