/*
 * Drives a scanner client over loopback sockets and checks both what it returns and what reaches
 * the other end. Most tests use a fixture that opens the client against a simulator, whose
 * recorded requests, settings and injected faults serve as the evidence; others answer from a
 * small thread with replies of a chosen length. Addresses and ports pass through the client's
 * interface in network byte order but travel as little-endian numbers, so the tests convert on
 * both sides. The last tests count the process's descriptors and threads and make socket creation
 * fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sdk/orva20/device/Device.h"
#include "sdk/orva20/packets/ByteOrder.h"
#include "sdk/orva20/packets/PacketEncoder.h"
#include "sdk/orva20/packets/RangeCode.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/orva20/transport/UsbLocation.h"
#include "tests/sdk/orva20/RefuseSockets.h"
#include "tests/sdk/orva20/SimulatorHarness.h"

using namespace orva20_sdk;
using namespace std::chrono_literals;
using orva20_test::networkAddress;
using orva20_test::SimulatorHarness;

namespace {

// The values differ from one another, so a getter that read the wrong setting would be noticed.
// The configured address is only a reported setting: the client reaches the simulator on the
// loopback address. The serial is shorter than its 20-byte field so that the padding shows.
orva20_sim::SimulatorConfig deviceConfig() {
    auto config = SimulatorHarness::baseConfig();
    config.deviceAddress = "192.168.1.20";
    config.subnetMask = "255.255.0.0";
    config.serialNumber = "ABC";
    config.calibrationOffset = 321;
    return config;
}

class DeviceTest : public ::testing::Test {
protected:
    DeviceTest() : sim(deviceConfig()), device(sim.location(), sim.commandPort()) {}
    // A fatal failure here keeps the test body from running, so each body may take the device as
    // open.
    void SetUp() override { ASSERT_EQ(device.open(), Status::Success); }

    // With no request recorded, a default record is returned, since calling back() on an empty
    // vector would be undefined.
    const orva20_sim::RequestRecord lastRequest() const {
        const auto all = sim.simulator->requests();
        return all.empty() ? orva20_sim::RequestRecord() : all.back();
    }

    // The order of these two members matters: the device is constructed from the simulator's
    // location and port, so the simulator must exist first. It is also destroyed last, after the
    // device has gone.
    SimulatorHarness sim;
    Device device;
};

}  // namespace

TEST_F(DeviceTest, GettersConvertToNetworkOrder) {
    std::uint32_t address = 0, mask = 0, peer = 0, offset = 0;
    std::uint16_t port = 0;
    std::string serial;
    ASSERT_TRUE(device.getNetworkAddress(address));
    ASSERT_TRUE(device.getSubnetMask(mask));
    ASSERT_TRUE(device.getPeerAddress(peer));
    ASSERT_TRUE(device.getDataChannelPort(port));
    ASSERT_TRUE(device.getSerialNumber(serial));
    ASSERT_TRUE(device.getCalibrationOffset(offset));
    EXPECT_EQ(address, networkAddress("192.168.1.20"));
    EXPECT_EQ(mask, networkAddress("255.255.0.0"));
    EXPECT_EQ(peer, networkAddress("127.0.0.1"));
    EXPECT_EQ(port, numericToNetwork16(sim.dataPort));
    // The padding is part of the returned serial: 3 letters and 17 zero bytes. The explicit length
    // is needed because a string built from the literal alone would end at the first zero.
    EXPECT_EQ(serial, std::string("ABC\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20));
    EXPECT_EQ(offset, 321u);
}

TEST_F(DeviceTest, SettersSendNumericLittleEndianValues) {
    // 2368 is 0x0940, so the little-endian parameter at bytes 6 and 7 must read 0x40, 0x09. The
    // port fits in the parameter, which leaves the request at 12 bytes without a payload.
    ASSERT_TRUE(device.setDataChannelPort(numericToNetwork16(2368)));
    auto sent = lastRequest();
    EXPECT_EQ(sent.command, Command::SetDataChannelPort);
    ASSERT_EQ(sent.bytes.size(), 12u);
    EXPECT_EQ(sent.bytes[6], 0x40);
    EXPECT_EQ(sent.bytes[7], 0x09);

    ASSERT_TRUE(device.setNetworkAddress(networkAddress("10.1.2.3")));
    sent = lastRequest();
    ASSERT_EQ(sent.bytes.size(), 16u);
    EXPECT_EQ(std::vector<std::uint8_t>(sent.bytes.begin() + 12, sent.bytes.end()),
              (std::vector<std::uint8_t>{3, 2, 1, 10}));
    ASSERT_TRUE(device.setSubnetMask(networkAddress("255.255.255.128")));
    ASSERT_TRUE(device.setPeerAddress(networkAddress("10.1.2.99")));
    // Setting the offset and persisting it are separate commands; the persisted value is checked
    // below only after both have been sent.
    ASSERT_TRUE(device.setCalibrationOffset(17));
    EXPECT_EQ(lastRequest().parameter, 17);
    ASSERT_TRUE(device.persistCalibrationOffset());

    const auto settings = sim.simulator->settings();
    EXPECT_EQ(settings.stored.dataPort, 2368);
    EXPECT_EQ(settings.stored.address, 0x0A010203u);
    EXPECT_EQ(settings.stored.mask, 0xFFFFFF80u);
    EXPECT_EQ(settings.stored.peer, 0x0A010263u);
    EXPECT_EQ(settings.persistedOffset, 17);
    // Network settings wait for a reboot.
    EXPECT_EQ(settings.active.dataPort, sim.dataPort);

    // The getter already answers with the new address although no reboot has taken place.
    std::uint32_t readBack = 0;
    ASSERT_TRUE(device.getNetworkAddress(readBack));
    EXPECT_EQ(readBack, networkAddress("10.1.2.3"));
}

TEST_F(DeviceTest, RebootWritesThenExchangesWithOneSequenceAndAppliesSettings) {
    ASSERT_TRUE(device.setDataChannelPort(numericToNetwork16(2999)));
    // Dropping the earlier setter's request leaves only the reboot's own requests to be counted.
    sim.simulator->clearRequests();
    // Read before the call, because this is the number the reboot is going to use. All three of
    // its requests must carry it, so the repeats do not each draw a fresh one.
    const std::uint16_t sequence = device.nextSequence();
    EXPECT_TRUE(device.reboot());
    // The write's two sends, then the exchange, which the answer to the first send may end
    // before the device has seen the third.
    ASSERT_TRUE(sim.simulator->waitForRequests(3, 2s));
    const auto seen = sim.simulator->requests();
    ASSERT_EQ(seen.size(), 3u);
    for (const auto &request : seen) {
        EXPECT_EQ(request.command, Command::Reboot);
        EXPECT_EQ(request.sequence, sequence);
    }
    // The new port becomes active with the reboot, and three requests still amount to one restart.
    const auto settings = sim.simulator->settings();
    EXPECT_EQ(settings.active.dataPort, 2999);
    EXPECT_EQ(settings.reboots, 1u);
}

// Runs each of the 12 operations under each of the 4 fault settings, on one open device. A refused
// answer must therefore not disturb the command that follows it.
TEST_F(DeviceTest, EachOperationChecksItsOwnSet) {
    // The flags say which properties of an answer the operation insists on: a valid packet, a zero
    // status and a matching sequence number.
    struct Operation {
        const char *name;
        std::function<bool(Device &)> call;
        bool checksValid, checksStatus, checksSequence;
    };
    // These only give the getters somewhere to write; this test looks at the returned success
    // alone.
    std::uint32_t u32 = 0;
    std::uint16_t u16 = 0;
    std::string text;
    const std::vector<Operation> operations = {
        {"getNetworkAddress", [&](Device &d) { return d.getNetworkAddress(u32); }, true, true,
         true},
        {"getSubnetMask", [&](Device &d) { return d.getSubnetMask(u32); }, true, true, true},
        {"getPeerAddress", [&](Device &d) { return d.getPeerAddress(u32); }, true, true, true},
        {"getDataChannelPort", [&](Device &d) { return d.getDataChannelPort(u16); }, true, true,
         true},
        {"getSerialNumber", [&](Device &d) { return d.getSerialNumber(text); }, true, false, true},
        {"getCalibrationOffset", [&](Device &d) { return d.getCalibrationOffset(u32); }, true,
         false, true},
        {"setNetworkAddress",
         [&](Device &d) { return d.setNetworkAddress(networkAddress("10.0.0.2")); }, false, true,
         false},
        {"setSubnetMask", [&](Device &d) { return d.setSubnetMask(networkAddress("255.0.0.0")); },
         false, true, false},
        {"setPeerAddress", [&](Device &d) { return d.setPeerAddress(networkAddress("10.0.0.3")); },
         false, true, false},
        {"setDataChannelPort",
         [&](Device &d) { return d.setDataChannelPort(numericToNetwork16(4000)); }, false, true,
         false},
        {"setCalibrationOffset", [&](Device &d) { return d.setCalibrationOffset(5); }, true, false,
         true},
        {"persistCalibrationOffset", [&](Device &d) { return d.persistCalibrationOffset(); }, true,
         false, true},
    };
    // The flags mirror those of an operation and say which property the fault spoils.
    struct Fault {
        const char *name;
        orva20_sim::SimulatorFaults faults;
        bool breaksValid, breaksStatus, breaksSequence;
    };
    orva20_sim::SimulatorFaults badChecksum, wrongSequence, status5;
    badChecksum.badChecksum = true;
    wrongSequence.wrongSequence = true;
    status5.status = 5;
    const std::vector<Fault> faults = {
        {"none", {}, false, false, false},
        {"wrong checksum", badChecksum, true, false, false},
        {"wrong sequence", wrongSequence, false, false, true},
        {"status 5", status5, false, true, false},
    };
    for (const Fault &fault : faults) {
        sim.simulator->setFaults(fault.faults);
        for (const Operation &operation : operations) {
            // A call fails only where the fault spoils something that the operation checks. Status
            // 5 fails getNetworkAddress but not getSerialNumber, and a wrong sequence fails
            // getSerialNumber but not setNetworkAddress.
            const bool expected = !(fault.breaksValid && operation.checksValid) &&
                                  !(fault.breaksStatus && operation.checksStatus) &&
                                  !(fault.breaksSequence && operation.checksSequence);
            EXPECT_EQ(operation.call(device), expected) << operation.name << " / " << fault.name;
        }
    }
}

TEST_F(DeviceTest, FailedGetterLeavesTheOutputAlone) {
    orva20_sim::SimulatorFaults faults;
    faults.status = 1;
    sim.simulator->setFaults(faults);
    // A recognisable non-zero value reveals an output that was cleared as well as one that was
    // overwritten.
    std::uint32_t address = 0xDEADBEEF;
    EXPECT_FALSE(device.getNetworkAddress(address));
    EXPECT_EQ(address, 0xDEADBEEFu);

    // The status is not looked at for the offset: the parameter is taken.
    faults.status = 5;
    sim.simulator->setFaults(faults);
    std::uint32_t offset = 0;
    EXPECT_TRUE(device.getCalibrationOffset(offset));
    EXPECT_EQ(offset, 321u);
}

TEST_F(DeviceTest, SequenceNumbersAreConsecutiveAndWrap) {
    // Starting two below the end of the 16-bit range makes three commands cross it: 65534, 65535,
    // 0, with 1 left as the next number.
    device.setNextSequence(65534);
    std::uint32_t offset = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(device.getCalibrationOffset(offset));
    }
    const auto seen = sim.simulator->requests();
    // Exactly three records also show that opening the device sends no command of its own.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].sequence, 65534);
    EXPECT_EQ(seen[1].sequence, 65535);
    EXPECT_EQ(seen[2].sequence, 0);
    EXPECT_EQ(device.nextSequence(), 1);
}

// Commands from two threads at once (a settings dialog while the scan thread asks for the
// serial number): taken one at a time, each gets its own answer.
TEST_F(DeviceTest, CommandsFromTwoThreadsEachGetTheirOwnAnswer) {
    // Both threads count their failures here, so the counter is atomic, and its value is read only
    // after the join.
    std::atomic<int> wrong{0};
    std::thread serials([&] {
        for (int i = 0; i < 200; ++i) {
            std::string serial;
            // Only the first three characters are compared because the serial comes back padded to
            // its full length. Receiving the other thread's answer would fail either the call or
            // this comparison.
            if (!device.getSerialNumber(serial) || serial.compare(0, 3, "ABC") != 0) {
                ++wrong;
            }
        }
    });
    for (int i = 0; i < 200; ++i) {
        std::uint32_t offset = 0;
        if (!device.getCalibrationOffset(offset) || offset != 321u) {
            ++wrong;
        }
    }
    serials.join();
    EXPECT_EQ(wrong.load(), 0);
    // 200 commands from each thread give 400 requests, so none was lost or sent twice.
    EXPECT_EQ(sim.simulator->requests().size(), 400u);
}

TEST_F(DeviceTest, ReadsAFullRevolutionOfScanPackets) {
    sim.simulator->setStreaming(true);
    ScanPacket packet;
    bool sawNoReturn = false, sawBeyondRange = false, sawDistance = false;
    // Minus one means that no block 0 has been seen yet. Reading may begin in the middle of a
    // revolution, and those packets are checked for form but not for order.
    int nextBlock = -1;
    int blocksInOrder = 0;
    // A revolution has 24 blocks, so 72 reads allow for three. Starting at block 10, for example,
    // 14 packets are passed over and the next 24 complete the run, after 38 reads.
    for (int i = 0; i < 72 && blocksInOrder < 24; ++i) {
        ASSERT_EQ(device.readScanPacket(packet, 3000), Status::Success);
        ASSERT_TRUE(packet.isValid());
        ASSERT_EQ(packet.pointCount(), 64);
        // Each block 0 restarts the count, so the 24 blocks must come from one revolution and
        // cannot be pieced together from several.
        if (packet.blockIndex() == 0) {
            nextBlock = 0;
            blocksInOrder = 0;
        }
        if (nextBlock < 0) {
            continue;
        }
        EXPECT_EQ(packet.blockIndex(), nextBlock);
        ++nextBlock;
        ++blocksInOrder;
        for (std::size_t j = 0; j < packet.pointCount(); ++j) {
            const std::uint16_t code = packet.rangeCode(j);
            // The flags accumulate over the whole revolution, since a single packet need not
            // contain every kind of sample.
            sawNoReturn |= code == kRangeNoReturn;
            sawBeyondRange |= code == kRangeBeyondRange;
            sawDistance |= code > 20 && code < 3000;
        }
    }
    EXPECT_EQ(blocksInOrder, 24);
    EXPECT_TRUE(sawNoReturn);
    EXPECT_TRUE(sawBeyondRange);
    EXPECT_TRUE(sawDistance);
}

// Without an open() every operation must fail and leave its output as it was, while the location
// stays readable.
TEST(Device, OperationsOnAClosedDeviceFail) {
    SimulatorHarness sim;
    Device device(sim.location(), sim.commandPort());
    std::uint32_t offset = 7;
    EXPECT_FALSE(device.getCalibrationOffset(offset));
    EXPECT_EQ(offset, 7u);
    ScanPacket packet;
    EXPECT_EQ(device.readScanPacket(packet, 100), Status::IoError);
    EXPECT_EQ(device.location().toString(), "LAN 127.0.0.1:" + std::to_string(sim.dataPort));
}

// Both devices are given the same local data port. The first stays open while the second tries, so
// the port is still taken, and this is reported apart from a general I/O error.
TEST(Device, OpenReportsATakenDataPortAsBusy) {
    SimulatorHarness sim;
    Device first(sim.location(), sim.commandPort());
    Device second(sim.location(), sim.commandPort());
    ASSERT_EQ(first.open(), Status::Success);
    EXPECT_EQ(second.open(), Status::Busy);
}

namespace {

// A device that answers every request validly, with the request's sequence and status 0, but
// with a payload of the given size; the answer may be cut to its first `cutTo` bytes.
class ShortAnswerDevice {
public:
    // The default limit is the largest size, which leaves every answer whole.
    explicit ShortAnswerDevice(std::size_t payloadSize, std::size_t cutTo = SIZE_MAX)
        : payloadSize_(payloadSize), cutTo_(cutTo), thread_([this] { run(); }) {}
    // The thread blocks in its receive, so the flag is set first and a datagram then wakes it to
    // see the flag. In the opposite order the thread could discard the short datagram and block
    // again, and the join would never return.
    ~ShortAnswerDevice() {
        stop_ = true;
        orva20_test::UdpPeer waker("127.0.0.1");
        waker.sendTo({0}, "127.0.0.1", port());
        thread_.join();
    }
    std::uint16_t port() { return socket_.port(); }

private:
    void run() {
        std::uint8_t buffer[256];
        asio::ip::udp::endpoint sender;
        asio::error_code ec;
        while (true) {
            const std::size_t n =
                socket_.socket().receive_from(asio::buffer(buffer), sender, 0, ec);
            if (ec || stop_) {
                return;
            }
            // Anything shorter than 12 bytes is not a complete request and gets no answer.
            if (n < 12) {
                continue;
            }
            ResponseFields response;
            // The request's sequence number is copied into the answer, so that it is the length
            // alone that can make the client refuse it.
            response.sequence = loadU16Le(buffer + 2);
            response.payload.assign(payloadSize_, 0x41);
            std::vector<std::uint8_t> bytes = encodeResponse(response);
            // Cutting comes after encoding, so the bytes that remain are those of the full answer.
            // The minimum keeps the resize from lengthening it, and a limit of 0 sends an empty
            // datagram.
            bytes.resize(std::min(bytes.size(), cutTo_));
            socket_.socket().send_to(asio::buffer(bytes), sender, 0, ec);
        }
    }

    std::size_t payloadSize_;
    std::size_t cutTo_;
    orva20_test::UdpPeer socket_{"127.0.0.1"};
    std::atomic<bool> stop_{false};
    // Declared last so that the socket and the stop flag are constructed before the thread starts
    // to use them.
    std::thread thread_;
};

}  // namespace

TEST(Device, ValidAnswersTooShortForTheValueGiveNothing) {
    // An address needs four payload bytes and a serial 20, so no payload and three bytes are both
    // too short for either.
    for (std::size_t payload : {0u, 3u}) {
        SCOPED_TRACE(payload);
        ShortAnswerDevice answerer(payload);
        Device device(LanLocation(networkAddress("127.0.0.1"),
                                  numericToNetwork16(orva20_test::freeUdpPort())),
                      answerer.port());
        ASSERT_EQ(device.open(), Status::Success);
        std::uint32_t address = 0x12345678;
        EXPECT_FALSE(device.getNetworkAddress(address));
        EXPECT_EQ(address, 0x12345678u);
        std::string serial = "unchanged";
        EXPECT_FALSE(device.getSerialNumber(serial));
        EXPECT_EQ(serial, "unchanged");
        // Answers that carry no value are fine where none is expected.
        std::uint32_t offset = 0;
        // The offset is taken from the parameter and a setter expects no value back, so both
        // succeed without a usable payload.
        EXPECT_TRUE(device.getCalibrationOffset(offset));
        EXPECT_TRUE(device.setNetworkAddress(networkAddress("10.0.0.1")));
    }
    // A payload of exactly 20 bytes is the smallest that holds a serial, and its filler byte 0x41
    // reads back as the letter A.
    ShortAnswerDevice fullSerial(20);
    Device device(
        LanLocation(networkAddress("127.0.0.1"), numericToNetwork16(orva20_test::freeUdpPort())),
        fullSerial.port());
    ASSERT_EQ(device.open(), Status::Success);
    std::string serial;
    EXPECT_TRUE(device.getSerialNumber(serial));
    EXPECT_EQ(serial, std::string(20, 'A'));
}

TEST(Device, SettersNeedTheStatusWordOfTheAnswer) {
    // Cut before the status word ends: the answer says nothing, so nothing succeeded. From six
    // bytes on the status is there, and the setters do not look further.
    for (const std::size_t cut : {0u, 2u, 5u, 6u}) {
        SCOPED_TRACE(cut);
        ShortAnswerDevice answerer(0, cut);
        Device device(LanLocation(networkAddress("127.0.0.1"),
                                  numericToNetwork16(orva20_test::freeUdpPort())),
                      answerer.port());
        ASSERT_EQ(device.open(), Status::Success);
        // The two setters differ in how they send their value, one in a payload and the other in
        // the parameter, but read the answer alike.
        EXPECT_EQ(device.setNetworkAddress(networkAddress("10.0.0.1")), cut >= 6);
        EXPECT_EQ(device.setDataChannelPort(numericToNetwork16(4000)), cut >= 6);
    }
}

TEST(Device, RebootTakesTheAnswerThatCameDuringItsWrite) {
    // The device answers the first reboot request and then stays silent while it restarts.
    auto config = deviceConfig();
    // The delay is far longer than the test lasts, so the later requests cannot be answered by a
    // device that has come back.
    config.rebootDelayMs = 30000;
    SimulatorHarness sim(config);
    Device device(sim.location(), sim.commandPort());
    ASSERT_EQ(device.open(), Status::Success);
    EXPECT_TRUE(device.reboot());
    // The write's two sends and the exchange's one; the queued answer ends the exchange, so no
    // resend follows.
    EXPECT_TRUE(sim.simulator->waitForRequests(3, 2s));
    // This wait is meant to time out: a fourth request within 600 ms would be a resend.
    EXPECT_FALSE(sim.simulator->waitForRequests(4, 600ms));
    EXPECT_EQ(sim.simulator->settings().reboots, 1u);
}

namespace {

// The iterator opens a descriptor of its own while it lists the directory, and this is counted in
// every call alike. The results are therefore good for comparison with each other, not as exact
// totals.
std::size_t entriesOf(const char *directory) {
    std::size_t count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(directory)) {
        (void)entry;
        ++count;
    }
    return count;
}

}  // namespace

// A plant lists hundreds of idle devices: only an open device may hold descriptors or threads.
TEST(Device, IdleDevicesHoldNoDescriptorsOrThreads) {
    // Both baselines are taken before any device exists, since the test process already holds some
    // descriptors and threads.
    const std::size_t descriptors = entriesOf("/proc/self/fd");
    const std::size_t threads = entriesOf("/proc/self/task");
    {
        std::vector<std::unique_ptr<Device>> devices;
        for (std::uint32_t i = 0; i < 300; ++i) {
            devices.push_back(std::make_unique<Device>(
                LanLocation(numericToNetwork32(0x0A000001 + i), numericToNetwork16(2368))));
        }
        devices.push_back(std::make_unique<Device>(UsbLocation(1, 5)));
        EXPECT_EQ(entriesOf("/proc/self/fd"), descriptors);
        EXPECT_EQ(entriesOf("/proc/self/task"), threads);

        // Whatever open() takes, close() gives back.
        Device lan(LanLocation(networkAddress("127.0.0.1"), 0));
        // Port 0 lets the system choose a free port, so this open cannot collide with another
        // socket.
        ASSERT_EQ(lan.open(), Status::Success);
        EXPECT_GT(entriesOf("/proc/self/fd"), descriptors);
        lan.close();
        EXPECT_EQ(entriesOf("/proc/self/fd"), descriptors);
        EXPECT_EQ(lan.open(), Status::Success);  // and it opens again
    }
    // The last device was opened again and never closed, so a return to the baseline here shows
    // that the destructor releases the descriptors too.
    EXPECT_EQ(entriesOf("/proc/self/fd"), descriptors);
}

// Out of descriptors (hundreds of scanners under a low limit), open() fails and says why.
TEST(DeviceDeathTest, RefusedSocketFailsTheOpenWithTheSystemsReason) {
    // The statement runs in a child process, so refusing sockets there leaves the other tests
    // unaffected. The child reports its result through its exit code, and only 0 passes.
    EXPECT_EXIT(
        {
            Device device(LanLocation(networkAddress("127.0.0.1"), 0));
            if (!orva20_test::refuseNewSockets(EMFILE)) {
                // A code of its own tells a refusal that could not be set up from an open() that
                // gave the wrong result, which exits with 1.
                std::_Exit(77);
            }
            const bool failed =
                device.open() == Status::IoError && device.openError().value() == EMFILE;
            std::_Exit(failed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
