/*
 * Exercises LAN discovery over loopback UDP and the attach and detach events a monitor derives
 * from repeated scans. The scanner tests send real requests to a simulator or to small responder
 * threads that answer correctly, wrongly or in floods, then check the listed locations and how
 * long the scan took. Two monitor tests replace the network with scripted scan results and call
 * pollOnce() themselves, so each step is repeatable; the third runs the monitoring thread against
 * the simulator. The responders start their thread on construction and join it on destruction, so
 * a scan has to run while its responder is alive.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "sdk/orva20/packets/PacketEncoder.h"
#include "sdk/orva20/scanner/DeviceMonitor.h"
#include "sdk/orva20/scanner/LanDeviceScanner.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/orva20/transport/LanTransport.h"
#include "sdk/orva20/transport/UsbLocation.h"
#include "tests/sdk/orva20/SimulatorHarness.h"

using namespace orva20_sdk;
using namespace std::chrono_literals;
using orva20_test::elapsedMs;
using orva20_test::networkAddress;
using orva20_test::SimulatorHarness;
using orva20_test::UdpPeer;

namespace {

// Answers every datagram it receives with the given replies, on a thread of its own.
class Responder {
public:
    explicit Responder(std::vector<std::vector<std::uint8_t>> replies)
        : replies_(std::move(replies)), thread_([this] { run(); }) {}
    ~Responder() {
        // A blocking receive is not woken by close(); a datagram to itself ends it.
        stop_ = true;
        UdpPeer waker("127.0.0.1");
        waker.sendTo({0}, "127.0.0.1", peer_.port());
        thread_.join();
    }
    std::uint16_t port() { return peer_.port(); }

private:
    void run() {
        std::uint8_t buffer[256];
        asio::ip::udp::endpoint sender;
        asio::error_code ec;
        while (true) {
            peer_.socket().receive_from(asio::buffer(buffer), sender, 0, ec);
            // The flag is tested after each receive and before replying, so the waking datagram
            // itself gets no answer.
            if (ec || stop_) {
                return;
            }
            for (const auto &reply : replies_) {
                peer_.socket().send_to(asio::buffer(reply), sender, 0, ec);
            }
        }
    }

    UdpPeer peer_{"127.0.0.1"};
    std::atomic<bool> stop_{false};
    std::vector<std::vector<std::uint8_t>> replies_;
    // Declared last because members are built in declaration order: the thread starts inside the
    // initializer list and at once uses the socket, the flag and the replies.
    std::thread thread_;
};

// Answers the first datagram it receives with valid replies sent back to back, without end,
// until it is destroyed (at most 10 s).
class FloodingResponder {
public:
    explicit FloodingResponder(std::vector<std::uint8_t> reply)
        : reply_(std::move(reply)), thread_([this] { run(); }) {}
    ~FloodingResponder() {
        // Two cases are covered: the flag ends a running flood, and the datagram sent below
        // releases a thread that is still waiting for its first request.
        stop_ = true;
        UdpPeer waker("127.0.0.1");
        waker.sendTo({0}, "127.0.0.1", peer_.port());
        thread_.join();
    }
    std::uint16_t port() { return peer_.port(); }
    std::size_t sent() const { return sent_.load(); }

private:
    void run() {
        std::uint8_t buffer[256];
        asio::ip::udp::endpoint sender;
        asio::error_code ec;
        peer_.socket().receive_from(asio::buffer(buffer), sender, 0, ec);
        const auto end = std::chrono::steady_clock::now() + 10s;
        // The time limit bounds the flood even if the test never gets to destroy this object, for
        // example because the scan under test does not return.
        while (!ec && !stop_ && std::chrono::steady_clock::now() < end) {
            peer_.socket().send_to(asio::buffer(reply_), sender, 0, ec);
            ++sent_;
        }
    }

    UdpPeer peer_{"127.0.0.1"};
    std::atomic<bool> stop_{false};
    // Written by the flooding thread and read by the test, hence atomic. It counts send attempts,
    // so it serves as an upper limit for what a scan can have received.
    std::atomic<std::size_t> sent_{0};
    std::vector<std::uint8_t> reply_;
    std::thread thread_;
};

// A crowded or misbehaving LAN: answers one discovery request with `repeat` valid replies
// from each of `hosts` loopback addresses (127.0.0.1, then 127.0.1.1, 127.0.1.2, ...), each
// host naming its own data channel port. Used with a single request.
class FloodResponder {
public:
    FloodResponder(int hosts, int repeat) : repeat_(repeat) {
        for (int i = 0; i < hosts; ++i) {
            const std::string address = i == 0 ? "127.0.0.1"
                                               : "127.0." + std::to_string(1 + (i - 1) / 250) +
                                                     "." + std::to_string(1 + (i - 1) % 250);
            hosts_.push_back(std::make_unique<UdpPeer>(address.c_str()));
        }
        // Started in the body and not in the initializer list, because run() walks hosts_ and the
        // list has to be complete by then.
        thread_ = std::thread([this] { run(); });
    }
    // Nothing wakes the receive here, so the request must have been sent before destruction;
    // otherwise the join waits forever.
    ~FloodResponder() { thread_.join(); }
    std::uint16_t port() { return hosts_.front()->port(); }

private:
    void run() {
        std::uint8_t buffer[256];
        asio::ip::udp::endpoint sender;
        asio::error_code ec;
        hosts_.front()->socket().receive_from(asio::buffer(buffer), sender, 0, ec);
        if (ec) {
            return;
        }
        // The outer loop goes over rounds, so every host has answered once before any host answers
        // again.
        for (int round = 0; round < repeat_; ++round) {
            for (std::size_t i = 0; i < hosts_.size(); ++i) {
                ResponseFields fields;
                // The port depends on host and round: host 0 names 2000 in the first round and
                // 2001 in the second. Repeated replies from one address therefore differ, and a
                // scanner that compared address and port together would list the host twice.
                fields.parameter = static_cast<std::uint16_t>(2000 + i + round);
                // Each reply leaves through its own host's socket, which gives it that host's
                // source address, while the request arrived on the first socket only.
                hosts_[i]->socket().send_to(asio::buffer(encodeResponse(fields)), sender, 0, ec);
            }
        }
    }

    int repeat_;
    std::vector<std::unique_ptr<UdpPeer>> hosts_;
    std::thread thread_;
};

std::vector<std::string> texts(const std::vector<std::unique_ptr<Location>> &locations) {
    std::vector<std::string> out;
    for (const auto &location : locations) {
        out.push_back(location->toString());
    }
    return out;
}

// Returns one scripted list of locations per poll (the last one repeats).
class ScriptedScanner : public DeviceScanner {
public:
    explicit ScriptedScanner(std::vector<std::vector<std::shared_ptr<Location>>> polls)
        : polls_(std::move(polls)) {}
    std::vector<std::unique_ptr<Location>> scan() override {
        // The index stops at the last entry: with three polls the calls use 0, 1, 2, 2 and so on.
        // The script must hold at least one poll, which may itself be empty.
        const auto &poll = polls_[std::min(next_, polls_.size() - 1)];
        ++next_;
        std::vector<std::unique_ptr<Location>> out;
        for (const auto &location : poll) {
            // The caller takes ownership of what it gets, so it receives clones; the originals
            // stay in the script for the repeated last poll.
            out.push_back(location->clone());
        }
        return out;
    }

private:
    std::vector<std::vector<std::shared_ptr<Location>>> polls_;
    std::size_t next_ = 0;
};

// Takes the port in host order and converts it, since LanLocation is built from network-order
// values.
std::shared_ptr<Location> lan(const char *address, std::uint16_t port) {
    return std::make_shared<LanLocation>(networkAddress(address), numericToNetwork16(port));
}
std::shared_ptr<Location> usb(std::uint8_t bus, std::uint8_t address) {
    return std::make_shared<UsbLocation>(bus, address);
}

struct Recorded {
    std::vector<std::string> events;
    // The returned callback holds a pointer to this object, so the object must stay where it is,
    // alive, for as long as the monitor may call it.
    DeviceMonitor::Callback callback() {
        return [this](DeviceEvent event, DeviceInfo info) {
            events.push_back((event == DeviceEvent::Attached ? "+" : "-") +
                             info.location().toString());
        };
    }
};

}  // namespace

TEST(LanDeviceScanner, FindsTheSimulatorThroughTheGivenDestination) {
    SimulatorHarness sim;
    LanDeviceScanner scanner("127.0.0.1", sim.commandPort());
    std::vector<std::unique_ptr<Location>> found;
    const double ms = elapsedMs([&] { found = scanner.scan(); });
    EXPECT_EQ(texts(found),
              std::vector<std::string>{"LAN 127.0.0.1:" + std::to_string(sim.dataPort)});
    // The window is listened out in full.
    EXPECT_GE(ms, 990.0);
    // The upper limit is loose on purpose: it catches a scan that hangs without failing on a slow
    // machine.
    EXPECT_LT(ms, 3000.0);
    const auto requests = sim.simulator->requests();
    // Exactly one request per scan is expected, and its bytes are pinned below, so a change in the
    // encoding shows up here.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].bytes, (std::vector<std::uint8_t>{0xFA, 0xFF, 0x00, 0x00, 0x00, 0x00,
                                                            0x01, 0x00, 0x0C, 0x00, 0x07, 0x00}));
    // A second scan forgets the first one's results.
    EXPECT_EQ(scanner.scan().size(), 1u);
}

TEST(LanDeviceScanner, JudgesRepliesOnlyByMagicAndChecksum) {
    ResponseFields accepted;
    // Sequence and status are set to values that a check on either field would be likely to
    // refuse, to show that the scanner looks at neither.
    accepted.sequence = 0x5555;
    accepted.status = 7;
    accepted.parameter = 2368;
    auto badChecksum = encodeResponse(accepted);
    // Flips one bit after encoding, so the rest of the reply stays exactly as encoded.
    badChecksum[10] ^= 1;
    ResponseFields echoedRequest = accepted;
    // The same magic the scanner's own request starts with (FA FF on the wire), as if the request
    // came back as a reply.
    echoedRequest.magic = 0xFFFA;
    ResponseFields twice = accepted;
    twice.parameter = 2400;
    ResponseFields padded = accepted;
    padded.parameter = 2500;
    auto oversized = encodeResponse(padded);
    oversized.resize(200, 0);  // longer than the reply buffer: never cut down to a valid reply
    // The order matters: the oversized reply comes before the valid one and names port 2500, so
    // accepting it would show as the listed port. The reply naming 2400 comes last, to show that a
    // later valid one does not replace 2368.
    Responder responder({badChecksum, encodeResponse(echoedRequest), oversized,
                         encodeResponse(accepted), encodeResponse(twice)});

    LanDeviceScanner scanner("127.0.0.1", responder.port(), 400ms);
    const auto found = scanner.scan();
    // One location per address, the port from its first valid reply's parameter.
    EXPECT_EQ(texts(found), (std::vector<std::string>{"LAN 127.0.0.1:2368"}));
    ASSERT_FALSE(found.empty());
    const auto *location = dynamic_cast<const LanLocation *>(found[0].get());
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(networkToNumeric16(location->port()), 2368);
    EXPECT_EQ(location->address(), networkAddress("127.0.0.1"));
}

// A hostile peer that floods replies cannot keep the scan going: it ends with its window and
// holds no more than what arrived within it (replies are not de-duplicated).
TEST(LanDeviceScanner, ReplyFloodEndsWithTheWindow) {
    ResponseFields reply;
    reply.parameter = 2368;
    FloodingResponder flood(encodeResponse(reply));
    LanDeviceScanner scanner("127.0.0.1", flood.port(), 300ms);
    std::size_t count = 0;
    const double ms = elapsedMs([&] { count = scanner.scan().size(); });
    // Ten milliseconds under the window of 300 leave room for timer rounding.
    EXPECT_GE(ms, 290.0);
    EXPECT_LT(ms, 3000.0) << "the flood held the scan beyond its window";
    EXPECT_GT(count, 0u);
    // The flood may go on after the scan has returned, so only an upper limit can be checked, not
    // equality.
    EXPECT_LE(count, flood.sent());
}

// A scanner that answers many times is one location; every address is listed once; a plant's
// hundreds of scanners are all listed, and only a flood beyond the cap is cut, with a message
// on standard error.
TEST(LanDeviceScanner, OneLocationPerAddressAndAtMostTheCap) {
    struct Case {
        const char *what;
        int hosts;
        int repeat;
        std::size_t cap;
        std::size_t expected;
        bool capped;
    };
    const Case cases[] = {
        {"one scanner answering 3000 times", 1, 3000, LanDeviceScanner::kMaxDevices, 1, false},
        {"300 hosts answering twice", 300, 2, LanDeviceScanner::kMaxDevices, 300, false},
        {"300 hosts over a cap of 256", 300, 2, 256, 256, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FloodResponder flood(c.hosts, c.repeat);
        LanDeviceScanner scanner("127.0.0.1", flood.port(), 1000ms, c.cap);
        // Capturing covers the scan alone, and each capture is closed before the next case opens
        // one, as gtest allows only one at a time.
        testing::internal::CaptureStderr();
        const auto found = scanner.scan();
        const std::string message = testing::internal::GetCapturedStderr();
        const std::vector<std::string> listed = texts(found);
        EXPECT_EQ(listed.size(), c.expected);
        // The set removes equal texts, so equal sizes mean no text is listed twice. The texts
        // include the port; one address listed under two ports is caught by the count above
        // instead.
        EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size());
        EXPECT_EQ(message.find("more than") != std::string::npos, c.capped) << message;
    }
}

// A lost reply does not drop a device: it stays listed through the tolerated silent scans, and
// for as long as its stream arrives here; then it is left out.
TEST(LanDeviceScanner, AnsweredDeviceStaysListedWhileItAnswersOrStreams) {
    auto config = SimulatorHarness::baseConfig();
    config.streaming = true;
    SimulatorHarness sim(config);
    const std::string expected = "LAN 127.0.0.1:" + std::to_string(sim.dataPort);
    // Short windows of 100 ms keep the many scans quick; the last argument, 2, is the number of
    // silent scans a device survives.
    LanDeviceScanner scanner("127.0.0.1", sim.commandPort(), 100ms, LanDeviceScanner::kMaxDevices,
                             2);
    ASSERT_EQ(texts(scanner.scan()), std::vector<std::string>{expected});

    orva20_sim::SimulatorFaults silent;
    silent.silentDiscovery = true;
    sim.simulator->setFaults(silent);
    EXPECT_EQ(texts(scanner.scan()), std::vector<std::string>{expected}) << "1st silent scan";
    EXPECT_EQ(texts(scanner.scan()), std::vector<std::string>{expected}) << "2nd silent scan";

    // Its stream flows: listed however long discovery stays silent.
    LanTransport transport(sim.location(), sim.commandPort());
    ASSERT_EQ(transport.open(), Status::Success);
    std::atomic<bool> reading{true};
    std::atomic<int> packets{0};
    // Keeps reading so that the stream is really being received here while the scans below run.
    std::thread reader([&] {
        ScanPacket packet;
        while (reading) {
            if (transport.read(packet, 200) == Status::Success) {
                ++packets;
            }
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Waits for the first packet, since until one has arrived the stream cannot be what keeps the
    // device listed.
    while (packets < 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_GT(packets.load(), 0) << "no stream from the simulator";
    // Five silent scans exceed the two tolerated ones, so only the stream can explain that the
    // device is still listed.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(texts(scanner.scan()), std::vector<std::string>{expected}) << "streaming " << i;
    }
    // The flag comes first, then the join, then close(): the reader uses the transport until it
    // has ended. Its read timeout of 200 lets it notice the flag without a packet.
    reading = false;
    reader.join();
    transport.close();

    // Stream and replies gone: left out within the tolerated scans and the stream's grace.
    bool gone = false;
    for (int i = 0; i < 10 && !gone; ++i) {
        gone = scanner.scan().empty();
    }
    EXPECT_TRUE(gone);
}

TEST(LanDeviceScanner, SilentNetworkGivesAnEmptyResultAfterTheWindow) {
    SimulatorHarness sim;
    orva20_sim::SimulatorFaults faults;
    faults.silentDiscovery = true;
    sim.simulator->setFaults(faults);
    LanDeviceScanner scanner("127.0.0.1", sim.commandPort(), 300ms);
    // Starts at a value the scan cannot plausibly give, so the zero below must come from the scan.
    std::size_t count = 99;
    const double ms = elapsedMs([&] { count = scanner.scan().size(); });
    EXPECT_EQ(count, 0u);
    EXPECT_GE(ms, 290.0);
}

TEST(DeviceMonitor, ReportsChangesBetweenPollsDetachedFirst) {
    auto usbScanner =
        std::make_unique<ScriptedScanner>(std::vector<std::vector<std::shared_ptr<Location>>>{
            {usb(1, 5), usb(2, 7)},
            {usb(1, 5), usb(2, 7)},
            {usb(2, 7), usb(3, 1)},
        });
    auto lanScanner =
        std::make_unique<ScriptedScanner>(std::vector<std::vector<std::shared_ptr<Location>>>{
            {lan("10.0.0.5", 2368)},
            {lan("10.0.0.5", 2999)},  // only the data port changed: same device
            {lan("10.0.0.6", 2368)},
        });
    DeviceMonitor monitor(std::move(usbScanner), std::move(lanScanner));
    Recorded recorded;
    monitor.registerDeviceEventCallback(recorded.callback());

    monitor.pollOnce();
    EXPECT_EQ(recorded.events,
              (std::vector<std::string>{"+USB 001:005", "+USB 002:007", "+LAN 10.0.0.5:2368"}));
    recorded.events.clear();
    monitor.pollOnce();
    EXPECT_TRUE(recorded.events.empty());
    monitor.pollOnce();
    // The detach event names port 2999, not the 2368 first reported: the second poll raised no
    // event, yet the monitor kept the newer location. Within detached and attached alike, USB
    // comes before LAN.
    EXPECT_EQ(recorded.events, (std::vector<std::string>{"-USB 001:005", "-LAN 10.0.0.5:2999",
                                                         "+USB 003:001", "+LAN 10.0.0.6:2368"}));
}

TEST(DeviceMonitor, ChangesWithoutACallbackAreStillAbsorbed) {
    auto lanScanner =
        std::make_unique<ScriptedScanner>(std::vector<std::vector<std::shared_ptr<Location>>>{
            {lan("10.0.0.5", 2368)}, {lan("10.0.0.5", 2368), lan("10.0.0.9", 2368)}});
    DeviceMonitor monitor(nullptr, std::move(lanScanner));
    monitor.pollOnce();
    Recorded recorded;
    monitor.registerDeviceEventCallback(recorded.callback());
    monitor.pollOnce();
    EXPECT_EQ(recorded.events, std::vector<std::string>{"+LAN 10.0.0.9:2368"});
}

TEST(DeviceMonitor, ThreadFindsTheSimulatorAndNoticesItVanish) {
    auto sim = std::make_unique<SimulatorHarness>();
    const std::string expected = "LAN 127.0.0.1:" + std::to_string(sim->dataPort);
    DeviceMonitor monitor(
        nullptr, std::make_unique<LanDeviceScanner>("127.0.0.1", sim->commandPort(), 300ms));
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    monitor.registerDeviceEventCallback([&](DeviceEvent event, DeviceInfo info) {
        // The callback runs on the monitoring thread while the test reads the list, so both sides
        // take the mutex.
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back((event == DeviceEvent::Attached ? "+" : "-") + info.location().toString());
        changed.notify_all();
    });
    monitor.startMonitoring();
    EXPECT_TRUE(monitor.isMonitoring());
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is tested before waiting, so an event that arrived earlier is not missed.
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return !events.empty(); }));
        EXPECT_EQ(events[0], "+" + expected);
    }
    orva20_sim::SimulatorFaults faults;
    faults.silentDiscovery = true;
    sim->simulator->setFaults(faults);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return events.size() >= 2; }));
        EXPECT_EQ(events[1], "-" + expected);
    }
    // Called with the mutex released, so a callback still in progress can finish. The callback
    // refers to local variables of this test, so the thread has to end before they do.
    const double ms = elapsedMs([&] { monitor.stopMonitoring(); });
    EXPECT_FALSE(monitor.isMonitoring());
    EXPECT_LT(ms, 3000.0);
    // A second stop on a monitor that is already stopped has to be accepted.
    monitor.stopMonitoring();
}
