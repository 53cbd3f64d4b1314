// The simulator's own promises that other tests and the demo rely on: the peer it streams to,
// the control channel and the injected faults.
#include <gtest/gtest.h>

#include "sdk/orva20/device/Device.h"
#include "sdk/orva20/packets/GenericRequestPacket.h"
#include "tests/sdk/orva20/SimulatorHarness.h"

using namespace orva20_sdk;
using namespace std::chrono_literals;
using orva20_test::SimulatorHarness;
using orva20_test::UdpPeer;

TEST(Simulator, StreamsToTheLastSenderUnlessAPeerIsConfigured) {
    auto config = SimulatorHarness::baseConfig();
    // Without a configured peer the simulator streams to whoever last sent it a request.
    config.peerAddress.clear();
    config.streaming = true;
    SimulatorHarness sim(config);
    // Bound to the data port, so one socket gets both the scans, which go to that port, and the
    // reply, which goes back to the sender.
    UdpPeer host("127.0.0.2", sim.dataPort);

    GenericRequestPacket discovery(Command::Discover);
    discovery.setParameter(1);
    discovery.finalize();
    host.sendTo(std::vector<std::uint8_t>(discovery.data(), discovery.data() + 12), "127.0.0.1",
                sim.commandPort());

    // Scans now go to 127.0.0.2:<data port>, and the discovery was answered there too.
    std::uint8_t buffer[512];
    asio::ip::udp::endpoint sender;
    bool sawScan = false;
    bool sawReply = false;
    // Scans and the reply come in no fixed order, so up to 50 datagrams are read until both kinds
    // have been seen.
    for (int i = 0; i < 50 && !(sawScan && sawReply); ++i) {
        const std::size_t n = host.socket().receive_from(asio::buffer(buffer), sender);
        ASSERT_GE(n, 12u);
        // The first two bytes are the magic, low byte first: 0xFFFF marks a scan packet and 0xFFFB
        // a response.
        sawScan |= buffer[0] == 0xFF && buffer[1] == 0xFF;
        sawReply |= buffer[0] == 0xFB && buffer[1] == 0xFF;
    }
    EXPECT_TRUE(sawScan);
    EXPECT_TRUE(sawReply);
    // The peer is kept as a plain number, not in network order: 0x7F000002 is 127.0.0.2.
    EXPECT_EQ(sim.simulator->settings().currentPeer, 0x7F000002u);
}

TEST(Simulator, ControlChannelSwitchesFaults) {
    auto config = SimulatorHarness::baseConfig();
    // Chosen beforehand because ask() needs the number; the command port can stay 0, since the
    // harness reads the real one back.
    config.controlPort = orva20_test::freeUdpPort();
    SimulatorHarness sim(config);
    UdpPeer operatorSocket("127.0.0.1");
    // Sends one command as one datagram and waits for its reply, so a command has taken effect
    // before the next line of the test runs.
    auto ask = [&](const std::string &line) {
        operatorSocket.sendTo(std::vector<std::uint8_t>(line.begin(), line.end()), "127.0.0.1",
                              config.controlPort);
        char reply[1024];
        asio::ip::udp::endpoint from;
        const std::size_t n = operatorSocket.socket().receive_from(asio::buffer(reply), from);
        return std::string(reply, n);
    };
    EXPECT_NE(ask("help").find("invalid-scans"), std::string::npos);
    EXPECT_EQ(ask("wrong-sequence on"), "ok\n");
    EXPECT_EQ(ask("delay 40"), "ok\n");
    EXPECT_EQ(ask("invalid-scans 3 truncated"), "ok\n");
    EXPECT_EQ(ask("frobnicate"), "error: unknown command 'frobnicate' (try help)\n");
    const auto faults = sim.simulator->faults();
    // The three settings are present together: a command changes its own fault and leaves the
    // earlier ones in place.
    EXPECT_TRUE(faults.wrongSequence);
    EXPECT_EQ(faults.responseDelayMs, 40u);
    EXPECT_EQ(faults.invalidScanEvery, 3u);

    Device device(sim.location(), sim.commandPort());
    ASSERT_EQ(device.open(), Status::Success);
    std::uint32_t offset = 0;
    // With wrong sequence numbers the answers do not match the request, so the call fails until
    // "reset" clears the faults.
    EXPECT_FALSE(device.getCalibrationOffset(offset));
    EXPECT_EQ(ask("reset"), "ok\n");
    EXPECT_TRUE(device.getCalibrationOffset(offset));
}

TEST(Simulator, InjectedScanFaultsGiveInvalidPacketsAndStalls) {
    auto config = SimulatorHarness::baseConfig();
    config.streaming = true;
    config.pointsPerPacket = 16;
    SimulatorHarness sim(config);
    Device device(sim.location(), sim.commandPort());
    ASSERT_EQ(device.open(), Status::Success);
    ScanPacket packet;
    ASSERT_EQ(device.readScanPacket(packet, 3000), Status::Success);
    EXPECT_TRUE(packet.isValid());
    EXPECT_EQ(packet.pointCount(), 16);

    using Kind = orva20_sim::SimulatorFaults::InvalidScan;
    for (Kind kind : {Kind::BadChecksum, Kind::Truncated, Kind::Oversize, Kind::BadBlockIndex}) {
        orva20_sim::SimulatorFaults faults;
        // 1 spoils every scan packet; a value of 3 would spoil one in three.
        faults.invalidScanEvery = 1;
        faults.invalidScanKind = kind;
        sim.simulator->setFaults(faults);
        // Drain what was sent before the switch, then every packet must be invalid.
        const auto sent = sim.simulator->scanPacketsSent();
        ASSERT_TRUE(sim.simulator->waitForScanPackets(sent + 3, 5s));
        int invalid = 0;
        for (int i = 0; i < 30; ++i) {
            ASSERT_EQ(device.readScanPacket(packet, 3000), Status::Success);
            // Counts the current run of invalid packets and starts over at a valid one. Good
            // packets still queued from before the switch may come first: after 6 of them, the
            // other 24 reads give 24, which passes the limit of 20.
            invalid = packet.isValid() ? 0 : invalid + 1;
        }
        EXPECT_GE(invalid, 20) << static_cast<int>(kind);
    }

    orva20_sim::SimulatorFaults stalled;
    stalled.stallStream = true;
    sim.simulator->setFaults(stalled);
    Status status = Status::Success;
    // Packets queued before the stall still read as Success, so the loop drains them until a read
    // finds nothing for 500 ms.
    for (int i = 0; i < 100 && status == Status::Success; ++i) {
        status = device.readScanPacket(packet, 500);
    }
    EXPECT_EQ(status, Status::Timeout);
}

TEST(Simulator, IgnoresRequestsWithABadChecksum) {
    SimulatorHarness sim;
    UdpPeer host("127.0.0.1");
    GenericRequestPacket request(Command::GetSerialNumber);
    request.finalize();
    std::vector<std::uint8_t> bytes(request.data(), request.data() + 12);
    // Flips the lowest bit of the checksum and leaves the rest of the request correct.
    bytes[10] ^= 1;
    host.sendTo(bytes, "127.0.0.1", sim.commandPort());
    // A bad request is still recorded, marked as not valid. Waiting for it shows that it arrived,
    // so the silence checked below is a refusal and not a delay.
    ASSERT_TRUE(sim.simulator->waitForRequests(1, 2s));
    EXPECT_FALSE(sim.simulator->requests()[0].valid);
    host.socket().non_blocking(true);
    std::this_thread::sleep_for(200ms);
    std::uint8_t reply[256];
    asio::ip::udp::endpoint from;
    asio::error_code ec;
    host.socket().receive_from(asio::buffer(reply), from, 0, ec);
    // On a non-blocking socket this error means that nothing is queued, so no reply was sent
    // within the 200 ms.
    EXPECT_EQ(ec, asio::error::would_block);
}
