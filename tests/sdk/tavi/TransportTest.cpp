// NetworkTransport against a scripted peer on loopback.
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "sdk/tavi/ResultCode.h"
#include "sdk/tavi/transport/Datagram.h"
#include "sdk/tavi/transport/Frame.h"
#include "sdk/tavi/transport/NetworkTransport.h"
#include "tests/sdk/tavi/LoopbackHelpers.h"
#include "tests/sdk/tavi/ScriptedPeer.h"

using namespace tavi_sdk;
using namespace tavi_test;

namespace {

// Drives NetworkTransport over loopback sockets and checks what reaches its callbacks when the
// peer sends good, damaged, split or endless input, or goes away. In the fixture the peer already
// listens, the transport connects to it, and the callbacks push into inboxes on which the test
// thread waits, because they run on the transport's I/O thread. The callbacks are set before
// open(), so that no early event is missed. Tests outside the fixture build their own transport to
// look at failed opens, at closing from a callback or after the peer's half-close, and at threads
// left behind.
class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        transport = std::make_unique<NetworkTransport>(peer.location());
        transport->setMessageCallback(
            [this](rapidjson::Document message) { messages.push(compact(message)); });
        transport->setDataCallback([this](std::vector<uint8_t> data) { datagrams.push(data); });
        transport->setReadErrorCallback([this](int code) { readErrors.push(code); });
        // The system completes the connection in the listener's queue, so open() can succeed on
        // this thread before accept() is called.
        ASSERT_EQ(transport->open(10000), RESULT_OK);
        ASSERT_TRUE(peer.accept());
        ASSERT_TRUE(transport->isOpened());
    }
    void TearDown() override { transport->close(); }

    // The inboxes are declared first so that they outlive the transport, whose I/O thread
    // pushes into them until it is joined.
    Inbox<std::string> messages;
    Inbox<std::vector<uint8_t>> datagrams;
    Inbox<int> readErrors;
    ScriptedPeer peer;
    std::unique_ptr<NetworkTransport> transport;
};

// The content is the same for a given block number, so a test can call this again to get the
// expected bytes, and can tell datagrams apart by that number.
std::vector<uint8_t> datagram(uint8_t block) {
    std::vector<uint16_t> ranges(96, 500);
    std::vector<uint8_t> intensities(96, 7);
    return encodeDatagram(block, 1234, ranges.data(), intensities.data(), 96);
}

}  // namespace

TEST_F(TransportTest, WritesFramesInCallOrder) {
    for (int id = 0; id < 3; ++id) {
        rapidjson::Document document;
        // The ids are 3, 4 and 5, which makes the order of the written frames visible.
        document.Parse(("{\"jsonrpc\":\"2.0\",\"method\":\"scan/startStreaming\",\"id\":" +
                        std::to_string(id + 3) + "}")
                           .c_str());
        transport->write(std::move(document));
    }
    // Each part is a length, a colon, the bytes and a comma: 15 for the checksum text, 0 for an
    // empty part, 55 for the JSON body. CR LF ends the line.
    EXPECT_EQ(peer.readLine(),
              "15:checksum=0xECF7,0:,55:{\"jsonrpc\":\"2.0\",\"method\":\"scan/startStreaming\","
              "\"id\":3},\r\n");
    EXPECT_NE(peer.readLine().find("\"id\":4}"), std::string::npos);
    EXPECT_NE(peer.readLine().find("\"id\":5}"), std::string::npos);
}

TEST_F(TransportTest, DeliversFramesWhateverTheSegmentation) {
    const std::string a = encodeFrame(std::string(R"({"id":1})"));
    const std::string b = encodeFrame(std::string(R"({"id":2})"));
    peer.sendRaw(a + b);  // two in one segment
    const std::string c = encodeFrame(std::string(R"({"id":3})"));
    // The cut falls inside the checksum part, after "15:checksu", so not even the header is
    // complete.
    peer.sendRaw(c.substr(0, 10));  // one split across segments
    std::string message;
    ASSERT_TRUE(messages.wait(message));
    EXPECT_EQ(message, R"({"id":1})");
    ASSERT_TRUE(messages.wait(message));
    EXPECT_EQ(message, R"({"id":2})");
    // An incomplete line must yield neither a message nor a partial one; it waits until the rest
    // arrives.
    EXPECT_FALSE(messages.wait(message, 200ms));
    peer.sendRaw(c.substr(10));
    ASSERT_TRUE(messages.wait(message));
    EXPECT_EQ(message, R"({"id":3})");
}

TEST_F(TransportTest, SkipsRejectedLinesAndReadsOn) {
    peer.sendRaw("15:checksum=0x0000,0:,8:{\"id\":1},\r\n");             // wrong checksum
    peer.sendRaw("15:checksum=0xFFFF,0:,0:,\r\n");                       // empty body: nothing
    peer.sendRaw("{\"jsonrpc\":\"2.0\",\"result\":true,\"id\":4}\r\n");  // unframed
    std::string message;
    // Lines are handled in order, so receiving the third one first proves that the two before it
    // were dropped. It also shows that bare JSON without a frame is accepted.
    ASSERT_TRUE(messages.wait(message));
    EXPECT_EQ(message, R"({"jsonrpc":"2.0","result":true,"id":4})");
    EXPECT_EQ(messages.size(), 0u);
    // A rejected line does not count as a failure of the connection.
    EXPECT_EQ(readErrors.size(), 0u);
}

// A peer that streams megabytes without CR LF: the line is dropped, memory stays bounded and
// the next line is read normally.
TEST_F(TransportTest, DropsAnEndlessLineAndRecovers) {
    const std::string chunk(256 * 1024, 'z');
    for (int i = 0; i < 16; ++i)
        peer.sendRaw(chunk);  // 4 MiB
    // The leading CR LF ends the endless line; the frame after it must be read as a line of its
    // own.
    peer.sendRaw("\r\n" + encodeFrame(std::string(R"({"id":9})")));
    std::string message;
    ASSERT_TRUE(messages.wait(message, 60s));
    EXPECT_EQ(message, R"({"id":9})");
    // The 16 chunks count as one dropped line, since no line end came between them.
    EXPECT_EQ(transport->droppedLines(), 1u);
    EXPECT_EQ(readErrors.size(), 0u);
}

TEST_F(TransportTest, ReportsTheEndOfTheConnectionThroughTheReadErrorCallback) {
    peer.closeClient();
    int code = 0;
    ASSERT_TRUE(readErrors.wait(code));
    EXPECT_EQ(code, RESULT_FAILED);
    EXPECT_TRUE(transport->isOpened()) << "a dead connection shows only through the callback";
}

TEST_F(TransportTest, AcceptsDatagramsOnlyFromTheDeviceEndpoint) {
    const uint16_t port = freeUdpPort();
    ASSERT_EQ(transport->openDataChannel(NetworkLocation::fromHostOrder(0x7F000001, port)),
              RESULT_OK);
    auto broken = datagram(1);
    // Changed after encoding, so the CRC in the datagram no longer fits its content.
    broken[20] ^= 0xFF;
    // The arguments are the data, the source port and the target port. The transport accepts only
    // the port it is connected to over TCP, peer.port(), as source.
    ScriptedPeer::sendDatagram(datagram(2), freeUdpPort(), port);  // from another port
    ScriptedPeer::sendDatagram(broken, peer.port(), port);         // bad CRC
    ScriptedPeer::sendDatagram({1, 2, 3}, peer.port(), port);      // too short
    ScriptedPeer::sendDatagram(datagram(3), peer.port(), port);
    std::vector<uint8_t> received;
    // The good datagram is sent last, so receiving it first shows that the three before it were
    // ignored; the short wait at the end catches a late one.
    ASSERT_TRUE(datagrams.wait(received));
    EXPECT_EQ(received, datagram(3));
    EXPECT_FALSE(datagrams.wait(received, 200ms));
}

TEST_F(TransportTest, DataChannelReportsAPortInUse) {
    asio::io_context io;
    asio::ip::udp::socket other(io, asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0));
    const uint16_t taken = other.local_endpoint().port();
    // Address 0 means all interfaces, the same as the socket that already holds the port, so the
    // two bindings collide.
    EXPECT_EQ(transport->openDataChannel(NetworkLocation::fromHostOrder(0, taken)),
              RESULT_ADDRESS_IN_USE);
    // The channel can still be bound elsewhere afterwards.
    EXPECT_EQ(transport->openDataChannel(NetworkLocation::fromHostOrder(0x7F000001, freeUdpPort())),
              RESULT_OK);
}

TEST(TransportOpenTest, ClosedPortIsRefusedWithoutAThreadLeft) {
    const int threads = threadCount();
    NetworkTransport transport(NetworkLocation::fromHostOrder(0x7F000001, closedTcpPort()));
    EXPECT_EQ(transport.open(10000), RESULT_CONNECTION_REFUSED);
    EXPECT_FALSE(transport.isOpened());
    // A failed open() must also end whatever thread it started, before the transport is destroyed.
    EXPECT_EQ(threadCount(), threads);
}

TEST(TransportOpenTest, UnansweringAddressTimesOutWithoutAThreadLeft) {
    // With its accept queue full, the listener leaves a new connection attempt unanswered, which
    // gives a time-out instead of a refusal.
    FullBacklogServer server;
    if (!server.saturated()) {
        GTEST_SKIP() << "could not fill the accept queue of a loopback listener";
    }
    const int threads = threadCount();
    NetworkTransport transport(NetworkLocation::fromHostOrder(0x7F000001, server.port()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(transport.open(500), RESULT_TIMED_OUT);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The lower bound, with 50 ms of tolerance, shows that the time-out was really waited for; the
    // generous upper one allows for a loaded machine.
    EXPECT_GE(elapsed, 450ms);
    EXPECT_LT(elapsed, 5s);
    EXPECT_FALSE(transport.isOpened());
    EXPECT_EQ(threadCount(), threads);
}

TEST(TransportFactoryTest, MakesTransportsOnlyForNetworkLocations) {
    struct OtherLocation : Location {
        std::string toString() const override { return "usb"; }
        std::unique_ptr<Location> clone() const override {
            return std::make_unique<OtherLocation>();
        }
    };
    // An unknown kind of location gives a null pointer, which callers have to check for.
    EXPECT_EQ(createTransport(OtherLocation()), nullptr);
    EXPECT_NE(dynamic_cast<NetworkTransport *>(
                  createTransport(NetworkLocation::fromHostOrder(0x7F000001, 1)).get()),
              nullptr);
}

TEST(NetworkLocationTest, KeepsNetworkOrderAndPrints) {
    const NetworkLocation location = NetworkLocation::fromHostOrder(0xC0A80AA1, 2105);
    const uint32_t address = location.address();
    const uint16_t port = location.port();
    // Compares the bytes in memory, so the check holds whatever the machine's byte order; port
    // 2105 is 0x0839, stored as 08 39.
    EXPECT_EQ(std::memcmp(&address, "\xC0\xA8\x0A\xA1", 4), 0);
    EXPECT_EQ(std::memcmp(&port, "\x08\x39", 2), 0);
    EXPECT_EQ(location.toString(), "192.168.10.161:2105");
    // The two-argument constructor takes values already in network order, unlike fromHostOrder().
    EXPECT_EQ(location, NetworkLocation(address, port));
    EXPECT_NE(location, NetworkLocation(address, 0));
    NetworkLocation parsed;
    ASSERT_TRUE(NetworkLocation::fromString("10.1.2.3", 80, parsed));
    EXPECT_EQ(parsed.toString(), "10.1.2.3:80");
    // An address needs all four parts; the short form is refused.
    EXPECT_FALSE(NetworkLocation::fromString("10.1.2", 80, parsed));
    auto clone = location.clone();
    EXPECT_EQ(clone->toString(), location.toString());
}

// A callback runs on the I/O thread; closing from there must not join that thread.
TEST(TransportCloseTest, CloseFromACallbackEndsTheConnection) {
    // Declared before the transport: its I/O thread may still be inside push() when the test
    // ends, until the transport's destructor joins it.
    Inbox<bool> closed;
    Inbox<int> readErrors;
    ScriptedPeer peer;
    NetworkTransport transport(peer.location());
    transport.setMessageCallback([&](rapidjson::Document) {
        transport.close();
        // The state is read inside the callback, right after close(), so it shows that close()
        // takes effect without waiting for the I/O thread to end.
        closed.push(transport.isOpened());
    });
    transport.setReadErrorCallback([&](int code) { readErrors.push(code); });
    ASSERT_EQ(transport.open(10000), RESULT_OK);
    ASSERT_TRUE(peer.accept());
    peer.sendMessage(R"({"id":1})");
    bool stillOpen = true;
    ASSERT_TRUE(closed.wait(stillOpen));
    EXPECT_FALSE(stillOpen);
    const auto start = std::chrono::steady_clock::now();
    // An empty line can mean the end of the connection or a time-out after 30 s. The limit of 20 s
    // below tells the two apart.
    EXPECT_TRUE(peer.readLine(30s).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << "the peer sees the connection end";
    int code = 0;
    EXPECT_FALSE(readErrors.wait(code, 200ms)) << "closing is no read failure";
    transport.close();  // a second close does nothing; the destructor joins the thread
}

// After the peer stopped sending, the I/O thread runs out of work; close still ends the
// connection at once rather than when the transport is destroyed.
TEST(TransportCloseTest, CloseAfterThePeerStoppedSendingEndsTheConnection) {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io,
                                     asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    Inbox<int> readErrors;  // outlives the transport that pushes into it
    NetworkTransport transport(
        NetworkLocation::fromHostOrder(0x7F000001, acceptor.local_endpoint().port()));
    transport.setReadErrorCallback([&](int code) { readErrors.push(code); });
    // Counted before open(), so the loop below can recognise the end of the I/O thread by the
    // number returning to this value.
    const int threads = threadCount();
    ASSERT_EQ(transport.open(10000), RESULT_OK);
    asio::ip::tcp::socket client(io);
    acceptor.accept(client);
    // Closes only the sending direction. The transport sees the end of the data, while this socket
    // can still receive and so observe the transport's own close.
    client.shutdown(asio::ip::tcp::socket::shutdown_send);
    int code = 0;
    ASSERT_TRUE(readErrors.wait(code));
    // Wait for the I/O thread to run out of work and end.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (threadCount() != threads && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    transport.close();
    EXPECT_FALSE(transport.isOpened());
    char byte = 0;
    asio::error_code error;
    bool done = false;
    // Read asynchronously so that run_for() can give up after 10 s; a blocking read would hang the
    // test if the connection stayed open.
    client.async_read_some(asio::buffer(&byte, 1), [&](const asio::error_code &e, size_t) {
        error = e;
        done = true;
    });
    io.run_for(10s);
    ASSERT_TRUE(done) << "the transport left the connection open";
    // End of file means an orderly close, not a reset connection.
    EXPECT_EQ(error, asio::error::eof);
}
