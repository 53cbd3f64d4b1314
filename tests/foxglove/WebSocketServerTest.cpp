/*
 * Runs real servers on loopback and checks what a client sees on the wire, byte for byte where the
 * layout matters. The client is written on plain sockets, so the server's framing is tested
 * against independent code. The server works on its own thread: after a client sends something, a
 * test polls the server's state or event lines before it relies on the effect. In the other
 * direction, blocking reads do the waiting, with no time limit. Frames must be taken in the order
 * they arrive: after a handshake first serverInfo, then advertise if channels exist, then data.
 */
#include "foxglove/WebSocketServer.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foxglove/LivePage.h"

namespace {

using namespace foxglove;
using asio::ip::tcp;

// Waits (bounded) until the condition holds.
bool eventually(const std::function<bool()> &condition) {
    // The steady clock keeps the limit right if the system time is changed. The condition is
    // tested before the clock, so one that already holds succeeds at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Polls without sleeping, so a condition with side effects runs very often.
        std::this_thread::yield();
    }
    return true;
}

// The server's event lines, as its callback hands them over (from its thread).
class EventLog {
public:
    // Called from the server's thread while the test's thread searches in told(), hence the lock
    // in both.
    void add(const std::string &line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    }
    // A substring match over every line so far, so callers can leave out the parts that vary. A
    // line once told stays told.
    bool told(const std::string &what) const {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string &line : lines_) {
            if (line.find(what) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    // Mutable so that the const told() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Port 0 lets the system pick a free port, so tests can run side by side. The chosen one comes
// from server.port().
WebSocketServer::Options loopback() {
    WebSocketServer::Options options;
    options.listen.address = "127.0.0.1";
    options.listen.port = 0;
    return options;
}

// A test's side of one connection: plain HTTP, or a WebSocket handshake and then frames (the
// client's masked, as the protocol wants; only what these tests need).
class RawClient {
public:
    // Connects in the constructor and throws if that fails, so a constructed client has a TCP
    // connection but no handshake yet.
    explicit RawClient(uint16_t port) : socket_(io_) {
        socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    }

    // Status line and headers, lower case; the body after them stays in the buffer.
    std::string request(const std::string &text) {
        asio::write(socket_, asio::buffer(text));
        // read_until may take in more than the headers. n counts only up to and including the
        // blank line, and only that much is consumed, so a body or first frame that came along
        // stays for read().
        const size_t n = asio::read_until(socket_, buffer_, "\r\n\r\n");
        std::string head(asio::buffers_begin(buffer_.data()),
                         asio::buffers_begin(buffer_.data()) + static_cast<std::ptrdiff_t>(n));
        buffer_.consume(n);
        // Header names are case-insensitive, so folding them lets tests use plain searches. Values
        // are folded too, so expected text must be in lower case.
        for (char &c : head) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return head;
    }

    // Returns exactly n bytes and throws if the connection ends first.
    std::string read(size_t n) {
        if (buffer_.size() < n) {
            // Fetches only what is missing: with 10 bytes buffered and n = 14, it waits for 4
            // more.
            asio::read(socket_, buffer_, asio::transfer_exactly(n - buffer_.size()));
        }
        std::string bytes(asio::buffers_begin(buffer_.data()),
                          asio::buffers_begin(buffer_.data()) + static_cast<std::ptrdiff_t>(n));
        buffer_.consume(n);
        return bytes;
    }

    // Returns the response head whatever its status, so callers check for 101 themselves. An empty
    // list leaves the protocol header out altogether.
    std::string handshake(const std::string &protocols) {
        return request(
            "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
            "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
            "Sec-WebSocket-Version: 13\r\n" +
            (protocols.empty() ? "" : "Sec-WebSocket-Protocol: " + protocols + "\r\n") + "\r\n");
    }

    // One frame as received, with its payload unchanged. The final-fragment bit is not kept, so a
    // message is expected to fit in one frame.
    struct Frame {
        int opcode = 0;
        std::string payload;
    };

    // Blocks for the next frame and reads it in up to three steps, since each part tells how long
    // the next one is.
    Frame frame() {
        const std::string head = read(2);
        Frame f;
        f.opcode = head[0] & 0x0f;
        uint64_t length = static_cast<uint8_t>(head[1]) & 0x7f;
        // Lengths up to 125 stand in the second byte itself. 126 announces two more bytes and 127
        // eight, high byte first: 126 followed by 01 00 gives 256.
        if (length >= 126) {
            const std::string extended = read(length == 126 ? 2 : 8);
            length = 0;
            for (char c : extended) {
                length = (length << 8) | static_cast<uint8_t>(c);
            }
        }
        f.payload = read(static_cast<size_t>(length));
        return f;
    }

    // Sends one text message as a single frame. The longest length form written is the 16-bit one,
    // so text must stay below 65536 bytes.
    void sendText(const std::string &text) {
        // 0x81 is the final-fragment bit plus opcode 1, text.
        std::string frame{static_cast<char>(0x81)};
        if (text.size() < 126) {
            // The top bit says that the payload is masked; the other seven carry the length.
            frame += static_cast<char>(0x80 | text.size());
        } else {
            frame += static_cast<char>(0x80 | 126);
            frame += static_cast<char>(text.size() >> 8);
            frame += static_cast<char>(text.size() & 0xff);
        }
        const char mask[4] = {0x12, 0x34, 0x56, 0x78};
        frame.append(mask, 4);
        for (size_t i = 0; i < text.size(); ++i) {
            // Each byte is XORed with the mask byte at its position modulo 4: an opening brace,
            // 0x7B, goes out as 0x69.
            frame += static_cast<char>(text[i] ^ mask[i % 4]);
        }
        asio::write(socket_, asio::buffer(frame));
    }

    // Gives an empty string for anything but a JSON object with an op member, so a binary data
    // frame fails a comparison instead of breaking the parser.
    std::string op(const Frame &f) {
        rapidjson::Document d;
        d.Parse(f.payload.c_str());
        return d.IsObject() && d.HasMember("op") ? d["op"].GetString() : "";
    }

private:
    // Declared before the socket, which is built on it and must be destroyed first.
    asio::io_context io_;
    tcp::socket socket_;
    // Bytes received but not yet asked for; request() and read() share it, so nothing is lost
    // between the headers and the first frame.
    asio::streambuf buffer_;
};

TEST(WebSocketServer, ServesThePageOverPlainHttpAndNothingElse) {
    WebSocketServer server(loopback());
    RawClient client(server.port());
    const std::string head = client.request("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // rfind from position 0 matches only at the start, so this checks the status line and not some
    // later text.
    EXPECT_EQ(head.rfind("http/1.1 200", 0), 0u) << head;
    EXPECT_NE(head.find("content-type: text/html"), std::string::npos) << head;
    EXPECT_NE(head.find("content-length: " + std::to_string(kLivePageSize)), std::string::npos);
    EXPECT_EQ(client.read(kLivePageSize),
              std::string(reinterpret_cast<const char *>(kLivePage), kLivePageSize));

    // A new connection, so the result does not depend on the first one being kept open.
    RawClient other(server.port());
    EXPECT_EQ(other.request("GET /etc/passwd HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                  .rfind("http/1.1 404", 0),
              0u);
}

TEST(WebSocketServer, AcceptsOnlyItsSubprotocols) {
    WebSocketServer server(loopback());
    // No protocol, an unknown one and an unknown version of a known name. An HTTP error and a
    // closed connection both count as a refusal; only an upgrade fails.
    for (const char *offer : {"", "other.v1", "foxglove.websocket.v2"}) {
        RawClient client(server.port());
        std::string answer;
        try {
            answer = client.handshake(offer);
        } catch (const std::exception &) {
            answer = "closed";  // refused without an answer
        }
        EXPECT_EQ(answer.find("101"), std::string::npos) << offer << ": " << answer;
    }
    struct Case {
        const char *offer, *chosen;
    };
    // In the last case the unknown name is passed over and the sdk protocol wins over the
    // websocket one listed after it.
    for (const Case &c :
         {Case{"foxglove.websocket.v1", "foxglove.websocket.v1"},
          Case{"foxglove.sdk.v1", "foxglove.sdk.v1"},
          Case{"other.v1, foxglove.sdk.v1, foxglove.websocket.v1", "foxglove.sdk.v1"}}) {
        RawClient client(server.port());
        const std::string head = client.handshake(c.offer);
        EXPECT_EQ(head.rfind("http/1.1 101", 0), 0u) << head;
        EXPECT_NE(head.find(std::string("sec-websocket-protocol: ") + c.chosen), std::string::npos)
            << head;
        EXPECT_EQ(client.op(client.frame()), "serverInfo");
    }
}

TEST(WebSocketServer, AdvertisesSendsToSubscribersAndWithdraws) {
    WebSocketServer server(loopback());
    // Advertised before the client connects, so it must be announced right after serverInfo.
    const ChannelId scan = server.advertise({"/scan", "cdr", "sensor_msgs/msg/LaserScan", "x", ""});
    RawClient client(server.port());
    client.handshake("foxglove.websocket.v1");
    EXPECT_EQ(client.op(client.frame()), "serverInfo");
    RawClient::Frame advertise = client.frame();
    EXPECT_EQ(client.op(advertise), "advertise");
    EXPECT_NE(advertise.payload.find("\"topic\":\"/scan\""), std::string::npos);

    EXPECT_FALSE(server.subscribed(scan));
    client.sendText(R"({"op":"subscribe","subscriptions":[{"id":9,"channelId":)" +
                    std::to_string(scan) + "}]}");
    // A message sent before the subscription is in force would go to nobody, and the read below
    // would wait for it in vain.
    ASSERT_TRUE(eventually([&] { return server.subscribed(scan); }));
    server.send(scan, 0x0102030405060708ull,
                std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{0xAA, 0xBB}));
    const RawClient::Frame data = client.frame();
    EXPECT_EQ(data.opcode, 2);  // binary
    // One byte of opcode 1, the subscription id 9 in four bytes, the time in eight, both low byte
    // first, then the two data bytes: 1 + 4 + 8 + 2 = 15. The length is given because the zero
    // bytes would end a plain C string.
    EXPECT_EQ(data.payload, std::string("\x01\x09\x00\x00\x00\x08\x07\x06\x05\x04\x03\x02\x01"
                                        "\xAA\xBB",
                                        15));

    // A channel added while a client is connected is announced to it unasked.
    const ChannelId later = server.advertise({"/later", "cdr", "x", "y", ""});
    advertise = client.frame();
    EXPECT_NE(advertise.payload.find("\"id\":" + std::to_string(later)), std::string::npos);
    server.unadvertise(scan);
    // Compared as whole text, so the order of the JSON members counts.
    EXPECT_EQ(client.frame().payload,
              R"({"op":"unadvertise","channelIds":[)" + std::to_string(scan) + "]}");
    EXPECT_FALSE(server.subscribed(scan));
    EXPECT_EQ(server.stats().clients, 1u);
    // Counts data messages only; the JSON messages this client also received are not in it.
    EXPECT_EQ(server.stats().messagesSent, 1u);
}

// A latched channel's last message goes to each new subscriber once (the static transforms,
// sent once at start); an ordinary channel's earlier messages are gone.
TEST(WebSocketServer, GivesALatchedChannelsLastMessageToEachNewSubscriber) {
    WebSocketServer server(loopback());
    Channel tf{"/tf_static", "cdr", "tf2_msgs/msg/TFMessage", "x", ""};
    tf.latched = true;
    const ChannelId latched = server.advertise(tf);
    const ChannelId scan = server.advertise({"/scan", "cdr", "x", "y", ""});
    // A message of one byte with the value b, so each payload shows which send it came from.
    auto bytes = [](uint8_t b) { return std::make_shared<const std::vector<uint8_t>>(1, b); };
    server.send(latched, 1, bytes(0x01));
    server.send(latched, 2, bytes(0x02));
    server.send(scan, 3, bytes(0x03));

    RawClient client(server.port());
    client.handshake("foxglove.websocket.v1");
    EXPECT_EQ(client.op(client.frame()), "serverInfo");
    // Both channels must come in this one message, since the next frame read is expected to be
    // data.
    EXPECT_EQ(client.op(client.frame()), "advertise");
    auto subscribe = [&](uint32_t id, ChannelId channel) {
        client.sendText(R"({"op":"subscribe","subscriptions":[{"id":)" + std::to_string(id) +
                        R"(,"channelId":)" + std::to_string(channel) + "}]}");
    };
    // The last of the two, with its own receive time, for this subscription.
    const std::string second("\x01\x07\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x02", 14);
    // The ordinary channel goes first: were its old message replayed, it would arrive ahead of the
    // latched one and fail the comparison.
    subscribe(5, scan);
    subscribe(7, latched);
    // Receiving this also proves that subscription 7 is in force, so the next send needs no
    // polling.
    EXPECT_EQ(client.frame().payload, second);
    // Once: the next message is the next one sent (the scan's earlier one never comes).
    server.send(latched, 4, bytes(0x04));
    EXPECT_EQ(client.frame().payload,
              std::string("\x01\x07\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00\x04", 14));
    // Subscribed again, it is given again (the newest).
    client.sendText(R"({"op":"unsubscribe","subscriptionIds":[7]})");
    // The old subscription must be gone first, so that the next one counts as new.
    ASSERT_TRUE(eventually([&] { return !server.subscribed(latched); }));
    subscribe(8, latched);
    EXPECT_EQ(client.frame().payload,
              std::string("\x01\x08\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00\x04", 14));
    // The replay to subscription 7, the live message and the replay to subscription 8. The sends
    // before anyone subscribed do not count.
    EXPECT_EQ(server.stats().messagesSent, 3u);
}

// The event callback runs outside the server's lock: one that asks the server for its figures
// (as a log line might) neither deadlocks nor races, on every path that tells something.
TEST(WebSocketServer, TellsEventsOutsideItsLock) {
    WebSocketServer::Options options = loopback();
    options.maxClients = 1;
    // Declared before the server, as is the pointer below, so both outlive the thread that calls
    // back into them.
    EventLog events;
    // The callback goes into the options before the server exists, so it reaches the server
    // through this pointer, set before the first client connects.
    WebSocketServer *self = nullptr;
    options.onEvent = [&](const std::string &line) {
        // stats() is called inside the callback, and the client count it gives ends each line in
        // brackets.
        events.add(line + " [" + std::to_string(self->stats().clients) + "]");
    };
    WebSocketServer server(options);
    self = &server;
    auto told = [&](const char *what) { return events.told(what); };
    {
        RawClient first(server.port());
        first.handshake("foxglove.websocket.v1");
        // The first client must hold the only place before the second one tries.
        ASSERT_TRUE(eventually([&] { return told(" connected (foxglove.websocket.v1) [1]"); }));
        RawClient second(server.port());
        try {
            // The refusal may cut off the handshake or only the read after it, so both stand in
            // the try block.
            second.handshake("foxglove.websocket.v1");
            second.frame();
        } catch (const std::exception &) {
            // refused: closed at once
        }
        ASSERT_TRUE(eventually([&] { return told(" refused: already 1 clients [1]"); }));
    }
    // Leaving the block closed the sockets. The [0] shows that the client is already off the count
    // when the line is told.
    ASSERT_TRUE(eventually([&] { return told(" disconnected: 0 messages sent, 0 dropped [0]"); }));
}

// A message larger than what the server holds for one client is dropped at once; the client is
// told, though nothing else is waiting for it, and later messages still reach it.
TEST(WebSocketServer, TellsAClientOfAMessageTooBigForIt) {
    WebSocketServer::Options options = loopback();
    // The first message below, at 4096 bytes, can never fit; the second, at 16, does.
    options.clientByteLimit = 1024;
    WebSocketServer server(options);
    const ChannelId scan = server.advertise({"/scan", "cdr", "x", "y", ""});
    RawClient client(server.port());
    client.handshake("foxglove.websocket.v1");
    EXPECT_EQ(client.op(client.frame()), "serverInfo");
    EXPECT_EQ(client.op(client.frame()), "advertise");
    client.sendText(R"({"op":"subscribe","subscriptions":[{"id":3,"channelId":)" +
                    std::to_string(scan) + "}]}");
    ASSERT_TRUE(eventually([&] { return server.subscribed(scan); }));
    server.send(scan, 1, std::make_shared<const std::vector<uint8_t>>(4096, 0x11));
    const RawClient::Frame status = client.frame();
    EXPECT_EQ(client.op(status), "status");
    EXPECT_NE(status.payload.find("1 messages dropped"), std::string::npos) << status.payload;
    server.send(scan, 2, std::make_shared<const std::vector<uint8_t>>(16, 0x22));
    const RawClient::Frame data = client.frame();
    EXPECT_EQ(data.opcode, 2);
    // The 13 bytes are the header before the data: opcode, subscription id and time.
    EXPECT_EQ(data.payload.size(), 13u + 16u);
    EXPECT_EQ(server.stats().messagesDropped, 1u);
}

TEST(WebSocketServer, ClosesAClientThatStopsReading) {
    WebSocketServer::Options options = loopback();
    options.stallTimeout = std::chrono::milliseconds(300);
    // A small send buffer lets the system take in little on the client's behalf, so the stall
    // shows soon.
    options.socketSendBuffer = 4096;
    EventLog events;
    options.onEvent = [&](const std::string &line) { events.add(line); };
    WebSocketServer server(options);
    const ChannelId scan = server.advertise({"/scan", "cdr", "x", "y", ""});
    RawClient client(server.port());
    client.handshake("foxglove.sdk.v1");
    client.sendText(R"({"op":"subscribe","subscriptions":[{"id":1,"channelId":)" +
                    std::to_string(scan) + "}]}");
    ASSERT_TRUE(eventually([&] { return server.subscribed(scan); }));
    // The client reads nothing from now on; the server keeps only the newest scan for it and
    // closes it once nothing has gone out for the time-out.
    const auto scanBytes = std::make_shared<const std::vector<uint8_t>>(256 * 1024, 0x55);
    uint64_t sent = 0;
    auto told = [&](const char *what) { return events.told(what); };
    // The condition also sends, so each poll offers another scan with a higher time. Data is thus
    // waiting throughout, and the loop ends only when the server gives the client up.
    ASSERT_TRUE(eventually([&] {
        server.send(scan, ++sent, scanBytes);
        return told(" disconnected: ");
    }));
    // The 300 ms set above, told in seconds.
    EXPECT_TRUE(told("closed: it took nothing for 0.3 s"));
    EXPECT_EQ(server.stats().clients, 0u);
    EXPECT_GT(server.stats().messagesDropped, 0u);
}

TEST(WebSocketServer, SaysWhenItCannotListen) {
    WebSocketServer first(loopback());
    WebSocketServer::Options options = loopback();
    // The port the first server really got, still held because that server lives until the end of
    // the test.
    options.listen.port = first.port();
    try {
        // The constructor itself must throw; reaching the next line fails the test.
        WebSocketServer second(options);
        FAIL() << "a second server on port " << first.port();
    } catch (const std::runtime_error &e) {
        // The message must name both address and port, so that a user can tell which setting
        // clashes.
        EXPECT_NE(std::string(e.what()).find("cannot listen on 127.0.0.1:" +
                                             std::to_string(first.port())),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
