/*
 * Checks the LAN transport against a simulated device on loopback: how often a request is sent,
 * how long a call waits, and which datagrams count as answers. The fixture starts the simulator
 * and opens the transport before a test body runs. A test then picks simulator faults, runs an
 * exchange, and compares the returned status with the response packet or the requests the
 * simulator recorded. The two tests at the end build the transport themselves, because they need
 * it unopened.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "sdk/orva20/packets/PacketEncoder.h"
#include "sdk/orva20/transport/LanTransport.h"
#include "tests/sdk/orva20/SimulatorHarness.h"

using namespace orva20_sdk;
using namespace std::chrono_literals;
using orva20_test::elapsedMs;
using orva20_test::SimulatorHarness;
using orva20_test::UdpPeer;

namespace {

// finalize() has to come last, because the checksum covers the sequence number.
GenericRequestPacket request(Command command, std::uint16_t sequence) {
    GenericRequestPacket packet(command);
    packet.setSequence(sequence);
    packet.finalize();
    return packet;
}

class LanTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        transport = std::make_unique<LanTransport>(sim.location(), sim.commandPort());
        // A fatal failure here keeps the test body from running, so the tests can use the
        // transport without checking that it is open.
        ASSERT_EQ(transport->open(), Status::Success);
    }
    void setFaults(const orva20_sim::SimulatorFaults &faults) { sim.simulator->setFaults(faults); }

    // Declared before the transport, so it is destroyed after it and the device outlives the
    // sockets that talk to it.
    SimulatorHarness sim;
    std::unique_ptr<LanTransport> transport;
};

}  // namespace

TEST_F(LanTransportTest, PromptAnswerIsRequestedOnce) {
    GenericResponsePacket response;
    EXPECT_EQ(transport->transact(request(Command::GetDataChannelPort, 41), response, 0),
              Status::Success);
    EXPECT_TRUE(response.isValid());
    EXPECT_EQ(response.sequence(), 41);
    EXPECT_EQ(response.parameter(), sim.dataPort);
    // No resend follows an answered request.
    EXPECT_FALSE(sim.simulator->waitForRequests(2, 600ms));
}

TEST_F(LanTransportTest, UnansweredFirstSendIsResentAfter300Ms) {
    orva20_sim::SimulatorFaults faults;
    // The simulator records the first send but leaves it unanswered, so success depends on the
    // second one.
    faults.ignoreFirstSend = true;
    setFaults(faults);
    GenericResponsePacket response;
    EXPECT_EQ(transport->transact(request(Command::GetCalibrationOffset, 9), response, 0),
              Status::Success);
    const auto seen = sim.simulator->requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].sequence, 9);
    // The resend repeats the sequence number, so an answer to either send matches the exchange.
    EXPECT_EQ(seen[1].sequence, 9);
    const double gap = std::chrono::duration<double, std::milli>(seen[1].at - seen[0].at).count();
    // The lower bound sits 20 ms under the nominal 300 ms; the upper one is loose so that a busy
    // machine does not fail the test.
    EXPECT_GE(gap, 280.0);
    EXPECT_LT(gap, 1500.0);
}

TEST_F(LanTransportTest, LateAnswerStillCountsAndItsTwinDoesNotLeakIntoTheNextExchange) {
    orva20_sim::SimulatorFaults faults;
    // The resend leaves at about 300 ms, before the first answer is due at 450 ms. Two requests
    // are therefore recorded, and a second answer with sequence 100 is still on its way when
    // transact() returns.
    faults.responseDelayMs = 450;
    setFaults(faults);
    GenericResponsePacket response;
    EXPECT_EQ(transport->transact(request(Command::GetCalibrationOffset, 100), response, 0),
              Status::Success);
    EXPECT_EQ(response.sequence(), 100);
    EXPECT_EQ(sim.simulator->requests().size(), 2u);

    // The answer to the resend arrives after the exchange ended; the next exchange gets its own.
    setFaults({});
    std::this_thread::sleep_for(600ms);  // let the stale twin arrive first
    EXPECT_EQ(transport->transact(request(Command::GetCalibrationOffset, 101), response, 0),
              Status::Success);
    EXPECT_EQ(response.sequence(), 101);
}

TEST_F(LanTransportTest, LeftoversFromTheDeviceDoNotAnswerTheNextRequest) {
    GenericResponsePacket response;
    ASSERT_EQ(transport->transact(request(Command::GetCalibrationOffset, 1), response, 0),
              Status::Success);
    // Queued before the next request: an empty datagram and a second answer to the first one.
    UdpPeer device("127.0.0.1");
    ResponseFields twin;
    twin.sequence = 1;
    // An empty UDP datagram is legal and arrives as a receive of zero bytes, which must not be
    // taken for an answer or an error.
    device.sendTo({}, "127.0.0.1", transport->commandLocalPort());
    device.sendTo(encodeResponse(twin), "127.0.0.1", transport->commandLocalPort());
    EXPECT_EQ(transport->transact(request(Command::GetCalibrationOffset, 2), response, 0),
              Status::Success);
    EXPECT_TRUE(response.isValid());
    EXPECT_EQ(response.sequence(), 2);
}

TEST_F(LanTransportTest, ShortTimeoutsWaitOneRetransmissionIntervalAndSendOnce) {
    orva20_sim::SimulatorFaults faults;
    faults.silent = true;
    setFaults(faults);
    // Timeouts up to one interval are stretched to 300 ms. The value 300 is the edge case: the
    // wait ends just when a resend would be due, and none may go out.
    for (std::uint32_t timeout : {1u, 150u, 300u}) {
        SCOPED_TRACE(timeout);
        // Both waits below count from zero, so the previous round's request has to be dropped
        // first.
        sim.simulator->clearRequests();
        GenericResponsePacket response;
        // Starts as Success so that the Timeout checked below can only come from the call.
        Status status = Status::Success;
        const double ms = elapsedMs(
            [&] { status = transport->transact(request(Command::Reboot, 1), response, timeout); });
        EXPECT_EQ(status, Status::Timeout);
        EXPECT_GE(ms, 290.0);
        EXPECT_LT(ms, 2000.0);
        EXPECT_TRUE(sim.simulator->waitForRequests(1, 1s));
        // Waits a little past the return, in case a second send left right at the end of the
        // interval.
        EXPECT_FALSE(sim.simulator->waitForRequests(2, 200ms));
    }
}

TEST_F(LanTransportTest, SilentDeviceTimesOutAfterTheFullLimitWithOneResend) {
    orva20_sim::SimulatorFaults faults;
    faults.silent = true;
    setFaults(faults);
    GenericResponsePacket response;
    Status status = Status::Success;
    // With a 700 ms limit the resend goes out at about 300 ms. A third send at 600 ms would still
    // fit, but the count of 2 below shows that one resend is the maximum.
    const double ms = elapsedMs(
        [&] { status = transport->transact(request(Command::GetSubnetMask, 5), response, 700); });
    EXPECT_EQ(status, Status::Timeout);
    EXPECT_GE(ms, 690.0);
    EXPECT_LT(ms, 3000.0);
    EXPECT_EQ(sim.simulator->requests().size(), 2u);
}

TEST_F(LanTransportTest, WriteSendsTwiceAndWaitsTheDefaultTime) {
    Status status = Status::Success;
    const double ms =
        elapsedMs([&] { status = transport->write(request(Command::Reboot, 77), 0); });
    // No fault is set, yet Timeout is the expected result after the full default of about 3 s. It
    // does not mean that the request was lost: the simulator recorded both sends.
    EXPECT_EQ(status, Status::Timeout);
    EXPECT_GE(ms, 2990.0);
    EXPECT_LT(ms, 6000.0);
    const auto seen = sim.simulator->requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].sequence, 77);
    EXPECT_EQ(seen[1].sequence, 77);
}

TEST_F(LanTransportTest, CommandChannelTakesTheAnswerOnlyFromTheDevice) {
    orva20_sim::SimulatorFaults faults;
    // Leaves a window of 200 ms in which the forged answer can arrive before the real one.
    faults.responseDelayMs = 200;
    setFaults(faults);
    // Declared before the future, whose destructor waits for the thread. If the assertion below
    // leaves the test early, the response still outlives the exchange that writes to it.
    GenericResponsePacket response;
    auto exchange = std::async(std::launch::async, [&] {
        return transport->transact(request(Command::GetDataChannelPort, 3), response, 0);
    });
    ASSERT_TRUE(sim.simulator->waitForRequests(1, 2s));
    // The source port of the recorded request is the transport's command socket, the place where
    // an answer has to be sent.
    const std::uint16_t hostPort = sim.simulator->requests()[0].sourcePort;

    // A well-formed answer with the right sequence, but from another host.
    ResponseFields forged;
    forged.sequence = 3;
    // Differs from the real data port, so the final check tells which of the two answers was
    // taken.
    forged.parameter = 9999;
    UdpPeer foreign("127.0.0.2");
    foreign.sendTo(encodeResponse(forged), "127.0.0.1", hostPort);

    EXPECT_EQ(exchange.get(), Status::Success);
    EXPECT_EQ(response.parameter(), sim.dataPort);
}

TEST_F(LanTransportTest, ForeignAnswersAloneEndInTimeout) {
    orva20_sim::SimulatorFaults faults;
    faults.silent = true;
    setFaults(faults);
    GenericResponsePacket response;
    auto exchange = std::async(std::launch::async, [&] {
        // 250 ms is raised to one interval of 300 ms, which leaves time to deliver the forged
        // answer while the call still waits.
        return transport->transact(request(Command::GetDataChannelPort, 4), response, 250);
    });
    ASSERT_TRUE(sim.simulator->waitForRequests(1, 2s));
    ResponseFields forged;
    forged.sequence = 4;
    UdpPeer foreign("127.0.0.2");
    foreign.sendTo(encodeResponse(forged), "127.0.0.1", sim.simulator->requests()[0].sourcePort);
    EXPECT_EQ(exchange.get(), Status::Timeout);
}

TEST_F(LanTransportTest, OversizedAnswerIsAnError) {
    orva20_sim::SimulatorFaults faults;
    faults.oversizeResponses = true;
    setFaults(faults);
    GenericResponsePacket response;
    // An answer that is too long ends the exchange with IoError, unlike on the data channel, where
    // read() reports Success and leaves the rejection to isValid().
    EXPECT_EQ(transport->transact(request(Command::GetNetworkAddress, 8), response, 0),
              Status::IoError);
    EXPECT_FALSE(response.isValid());
}

TEST_F(LanTransportTest, DataChannelIgnoresForeignSendersAndTakesAnythingFromTheDevice) {
    UdpPeer foreign("127.0.0.2");
    UdpPeer device("127.0.0.1");
    const std::vector<std::uint8_t> junk = {1, 2, 3};

    // The transport is bound to this port, so the datagram does reach its socket; the Timeout
    // below shows that it was dropped because of its sender.
    foreign.sendTo(junk, "127.0.0.1", sim.dataPort);
    ScanPacket packet;
    EXPECT_EQ(transport->read(packet, 300), Status::Timeout);

    foreign.sendTo(junk, "127.0.0.1", sim.dataPort);
    // Sent from an ephemeral port: on the data channel the device's address is enough, whatever
    // the source port or content.
    device.sendTo(junk, "127.0.0.1", sim.dataPort);
    EXPECT_EQ(transport->read(packet, 2000), Status::Success);
    EXPECT_EQ(packet.receivedSize(), 3u);
    EXPECT_FALSE(packet.isValid());

    // Longer than the packet buffer: delivered, but marked so that it cannot pass.
    ScanFields fields;
    // 64 codes make a consistent packet of 12 + 128 = 140 bytes. The zeros added after it do not
    // disturb that part, so the recorded size is what has to make the packet invalid.
    fields.ranges.assign(64, 500);
    auto oversized = encodeScanPacket(fields);
    oversized.resize(ScanPacket::capacity() + 40, 0);
    device.sendTo(oversized, "127.0.0.1", sim.dataPort);
    EXPECT_EQ(transport->read(packet, 2000), Status::Success);
    EXPECT_GT(packet.receivedSize(), ScanPacket::capacity());
    EXPECT_FALSE(packet.isValid());
}

TEST_F(LanTransportTest, ReadsTheStreamWhileSettingsAreExchangedOnAnotherThread) {
    sim.simulator->setStreaming(true);
    std::atomic<int> valid{0};
    std::thread reader([&] {
        ScanPacket packet;
        for (int i = 0; i < 48; ++i) {
            if (transport->read(packet, 3000) == Status::Success && packet.isValid()) {
                ++valid;
            }
        }
    });
    for (std::uint16_t i = 0; i < 10; ++i) {
        GenericResponsePacket response;
        // Non-fatal on purpose: leaving the test before join() would destroy a running thread
        // object and terminate the process.
        EXPECT_EQ(transport->transact(request(Command::GetCalibrationOffset, i), response, 0),
                  Status::Success);
        EXPECT_EQ(response.sequence(), i);
    }
    reader.join();
    // A single timeout or damaged packet among the 48 reads would lower the count.
    EXPECT_EQ(valid, 48);
}

TEST(LanTransport, OpenOnATakenDataPortReturnsBusyWithBothSocketsClosed) {
    SimulatorHarness sim;
    LanTransport transport(sim.location(), sim.commandPort());
    {
        // Holds the data port on every local address, so the transport's own bind must fail until
        // this scope ends.
        UdpPeer holder("0.0.0.0", sim.dataPort);
        EXPECT_EQ(transport.open(), Status::Busy);
        GenericResponsePacket response;
        EXPECT_EQ(transport.transact(request(Command::GetSubnetMask, 1), response, 100),
                  Status::IoError);
        ScanPacket packet;
        EXPECT_EQ(transport.read(packet, 100), Status::IoError);
    }
    // Both sockets were closed: opening again does not throw and works once the port is free.
    EXPECT_EQ(transport.open(), Status::Success);
    transport.close();
    // Closing a transport that is already closed must be harmless.
    transport.close();
}

TEST(LanTransport, ClosedTransportFailsAtOnce) {
    SimulatorHarness sim;
    LanTransport transport(sim.location(), sim.commandPort());
    GenericResponsePacket response;
    ScanPacket packet;
    const double ms = elapsedMs([&] {
        EXPECT_EQ(transport.transact(request(Command::GetSubnetMask, 1), response, 0),
                  Status::IoError);
        EXPECT_EQ(transport.write(request(Command::Reboot, 1), 0), Status::IoError);
        EXPECT_EQ(transport.read(packet, 0), Status::IoError);
    });
    // On an open transport write() with timeout 0 takes about 3 s, so staying under one second
    // shows that no call waited.
    EXPECT_LT(ms, 1000.0);
}
