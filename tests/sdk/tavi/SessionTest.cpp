// Session against a scripted peer: ids, envelopes, error mapping, queues and timeouts.
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "sdk/tavi/session/Session.h"
#include "sdk/tavi/transport/Datagram.h"
#include "sdk/tavi/transport/Frame.h"
#include "tests/sdk/tavi/LoopbackHelpers.h"
#include "tests/sdk/tavi/ScriptedPeer.h"

using namespace tavi_sdk;
using namespace tavi_test;

namespace {

// Fills in the method of an otherwise complete request. StringRef makes the document point at the
// caller's characters instead of copying them, so `method` must outlive the request; the tests
// pass string literals. No id is set here: the session appends it on sending, which is why "id"
// comes after "params" on the wire.
rapidjson::Document request(Session &session, const char *method) {
    rapidjson::Document r = session.createRequest();
    r["method"].SetString(rapidjson::StringRef(method));
    return r;
}

// Each test gets a fresh peer and an already connected session, so its ids start at 0. The test's
// own thread plays the device through the blocking calls of `peer`; a request that waits for its
// answer therefore has to run on a second thread, as exchange() does.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    // Also used to reconnect after session.close(): accept() then replaces the peer's earlier
    // client.
    void open() {
        ASSERT_EQ(session.open(peer.location()), RESULT_OK);
        ASSERT_TRUE(peer.accept());
    }

    // Runs one request on another thread while the test plays the device with `answer`.
    int exchange(const std::string &answerMember, rapidjson::Document *response = nullptr,
                 std::string *sent = nullptr) {
        // executeRequest blocks until the answer or the time-out, and the answer is sent by this
        // thread further down, so calling it directly here would leave nobody to reply.
        auto result = std::async(std::launch::async, [&] {
            rapidjson::Document out;
            const int r = session.executeRequest(request(session, "settings/persist"), out);
            if (response)
                *response = std::move(out);
            return r;
        });
        const std::string line = peer.readLine();
        if (sent)
            *sent = line;
        rapidjson::Document r;
        // The parser takes the line without its CR LF, hence the two bytes less.
        parseFrameLine(line.data(), line.size() - 2, r);
        // An empty member means no answer at all: the request then runs into the session's
        // time-out. Otherwise reply() copies the id from the parsed request, so the answer matches
        // whichever id the session chose.
        if (!answerMember.empty())
            peer.reply(r, answerMember);
        // get() also waits for the worker, so `response` is completely written before the caller
        // looks at it.
        return result.get();
    }

    // Messages reach the session's queues some time after the peer has sent them, so the counts
    // are polled every 5 ms for up to 10 s. Both counts must match exactly. FAIL returns from this
    // helper alone, and the message shows the last counts seen.
    void waitForQueued(size_t notifications, size_t datagrams) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        size_t n = 0, d = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            session.queuedCounts(n, d);
            if (n == notifications && d == datagrams)
                return;
            std::this_thread::sleep_for(5ms);
        }
        FAIL() << "queued " << n << " notifications and " << d << " datagrams";
    }

    // Declared before the session, so it is destroyed after it: the session shuts down while its
    // peer still exists.
    ScriptedPeer peer;
    Session session;
};

// `seq` is a marker that lets a test tell notifications apart and check their order. The closing
// "}}" ends params and the whole message: notification(2) has the params {"seq":2}.
std::string notification(int seq) {
    return R"({"jsonrpc":"2.0","method":"notification/laserScan","params":{"seq":)" +
           std::to_string(seq) + "}}";
}

}  // namespace

// The id counter belongs to the Session object and not to the connection: ids 0 and 1 go out on
// the first connection, 2 and 3 on the second.
TEST_F(SessionTest, SerialisesRequestsWithIdsThatContinueAfterReopen) {
    std::string sent;
    auto withParams = std::async(std::launch::async, [&] {
        rapidjson::Document r = request(session, "settings/get");
        rapidjson::Value params(rapidjson::kObjectType);
        // Values added to a document must use that document's allocator. AddMember then moves
        // `params` into the request and leaves the local value null.
        params.AddMember("entry", "scan.frequency", r.GetAllocator());
        r.AddMember("params", params, r.GetAllocator());
        rapidjson::Document response;
        return session.executeRequest(std::move(r), response);
    });
    const std::string line = peer.readLine();
    // The whole line is compared, so member order, compact form and framing are all checked at
    // once. The later checks look only for the JSON inside the frame.
    EXPECT_EQ(
        line,
        encodeFrame(std::string(
            R"({"jsonrpc":"2.0","method":"settings/get","params":{"entry":"scan.frequency"},"id":0})")));
    peer.sendMessage(R"({"jsonrpc":"2.0","result":15,"id":0})");
    EXPECT_EQ(withParams.get(), RESULT_OK);

    ASSERT_EQ(exchange("\"result\":true", nullptr, &sent), RESULT_OK);
    EXPECT_NE(sent.find(R"({"jsonrpc":"2.0","method":"settings/persist","id":1})"),
              std::string::npos);

    session.close();
    EXPECT_FALSE(session.isOpened());
    open();
    ASSERT_EQ(exchange("\"result\":true", nullptr, &sent), RESULT_OK);
    EXPECT_NE(sent.find("\"id\":2}"), std::string::npos) << "ids continue after reopening";
    // sendRequest does not wait for an answer, so it can run on the test's thread. It still uses
    // up an id, here 3.
    session.sendRequest(request(session, "device/reboot"));
    EXPECT_NE(peer.readLine().find(R"({"jsonrpc":"2.0","method":"device/reboot","id":3})"),
              std::string::npos);
}

TEST_F(SessionTest, MapsErrorResponsesToResultCodes) {
    // Each row holds the member that reply() places between "jsonrpc" and "id". A code counts only
    // as an integer: -32601.5 and the string "-32601" give RESULT_FAILED, not
    // RESULT_NOT_SUPPORTED. In the last row a "result" member, even a null one, wins over the
    // error beside it.
    const std::vector<std::pair<std::string, int>> cases = {
        {R"("error":{"code":-32700})", RESULT_PROTOCOL_ERROR},
        {R"("error":{"code":-32600})", RESULT_PROTOCOL_ERROR},
        {R"("error":{"code":-1})", RESULT_PROTOCOL_ERROR},
        {R"("error":{"code":-2})", RESULT_PROTOCOL_ERROR},
        {R"("error":{"code":-32601,"message":"no"})", RESULT_NOT_SUPPORTED},
        {R"("error":{"code":-32602})", RESULT_INVALID_ARGUMENT},
        {R"("error":{"code":-32603})", RESULT_INTERNAL_ERROR},
        {R"("error":{"code":42})", RESULT_FAILED},
        {R"("error":{"code":-32601.5})", RESULT_FAILED},
        {R"("error":{"code":"-32601"})", RESULT_FAILED},
        {R"("error":{})", RESULT_FAILED},
        {R"("error":"broken")", RESULT_FAILED},
        {R"("result":null,"error":{"code":-1})", RESULT_OK},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(exchange(c.first), c.second) << c.first;
    }
}

TEST_F(SessionTest, IgnoresResponsesThatDoNotMatch) {
    // Each of the five rows has to wait for its full time-out, so a short one keeps the test to
    // about 1.5 s.
    session.setTimeout(300);
    const std::vector<std::string> ignored = {
        R"({"jsonrpc":"2.0","result":1,"id":null})",
        R"({"jsonrpc":"2.0","result":1,"id":77})",
        R"({"jsonrpc":"2.0","result":1,"id":"0"})",
        R"({"jsonrpc":"1.0","result":1,"id":0})",
        R"({"result":1,"id":0})",
    };
    for (size_t i = 0; i < ignored.size(); ++i) {
        // exchange() is no use here, because it answers with the matching id.
        auto result = std::async(std::launch::async, [&] {
            rapidjson::Document response;
            return session.executeRequest(request(session, "settings/persist"), response);
        });
        ASSERT_FALSE(peer.readLine().empty());
        std::string text = ignored[i];
        // Rows that end in "id":0} are meant to carry the right id and be wrong in the version
        // alone. One request is sent per row on a fresh session, so row i has request id i: row 3
        // is sent with "id":3. The other rows go out as they stand. The 7 is the length of the
        // text replaced.
        const size_t at = text.find("\"id\":0}");
        if (at != std::string::npos)
            text.replace(at, 7, "\"id\":" + std::to_string(i) + "}");
        peer.sendMessage(text);
        EXPECT_EQ(result.get(), RESULT_TIMED_OUT) << text;
    }
}

TEST_F(SessionTest, ALateResponseNeverSatisfiesTheNextRequest) {
    session.setTimeout(300);
    EXPECT_EQ(exchange(""), RESULT_TIMED_OUT);  // request 0 unanswered
    session.setTimeout(10000);
    // The worker hands back the number in the answer, which tells the two answers apart; a failure
    // code comes back negated instead.
    auto result = std::async(std::launch::async, [&] {
        rapidjson::Document response;
        const int r = session.executeRequest(request(session, "settings/persist"), response);
        return r == RESULT_OK ? response["result"].GetInt() : -r;
    });
    ASSERT_FALSE(peer.readLine().empty());
    // The late answer to request 0 goes first. A session that took the next answer without
    // comparing ids would return 100.
    peer.sendMessage(R"({"jsonrpc":"2.0","result":100,"id":0})");
    peer.sendMessage(R"({"jsonrpc":"2.0","result":101,"id":1})");
    EXPECT_EQ(result.get(), 101);
}

TEST_F(SessionTest, KeepsTheNewest32NotificationsInOrder) {
    peer.sendMessage(R"({"jsonrpc":"2.0","method":"notification/laserScan","params":{},"id":1})");
    peer.sendMessage(R"({"jsonrpc":"2.0","method":"notification/laserScan"})");
    peer.sendMessage(R"({"jsonrpc":"2.0","method":"notification/other","params":{}})");
    for (int seq = 1; seq <= 33; ++seq)
        peer.sendMessage(notification(seq));
    // The answer follows the notifications on the stream: once it is in, all of them are
    // queued (a count of 32 alone may be reached before the 33rd has pushed out the 1st).
    ASSERT_EQ(exchange("\"result\":true"), RESULT_OK);
    waitForQueued(32, 0);
    // 33 were sent and 32 are kept, so number 1 is gone and reading starts at 2.
    for (int seq = 2; seq <= 33; ++seq) {
        rapidjson::Document n;
        std::vector<uint8_t> d;
        ASSERT_EQ(session.pollNotification(n, d), RESULT_OK);
        ASSERT_TRUE(n.IsObject());
        EXPECT_EQ(n["params"]["seq"].GetInt(), seq);
    }
    // With the queue empty the poll has to wait for its whole time-out. The lower limit of 190 ms
    // leaves 10 ms of tolerance for the clocks, and neither output may hold anything afterwards.
    session.setTimeout(200);
    rapidjson::Document n;
    std::vector<uint8_t> d;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session.pollNotification(n, d), RESULT_TIMED_OUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 190ms);
    EXPECT_TRUE(n.IsNull());
    EXPECT_TRUE(d.empty());
}

TEST_F(SessionTest, NotificationsComeBeforeDatagrams) {
    const uint16_t port = freeUdpPort();
    ASSERT_EQ(session.openDataChannel(NetworkLocation::fromHostOrder(0x7F000001, port)), RESULT_OK);
    std::vector<uint16_t> ranges(96, 1);
    std::vector<uint8_t> intensities(96, 2);
    const auto datagram = encodeDatagram(0, 0, ranges.data(), intensities.data(), 96);
    // The datagrams leave from the peer's own port number, as a scanner's do; UDP and TCP ports
    // are separate, so this does not clash with the listening socket. All 33 are equal, and the
    // count stays at 32 when the last one arrives late.
    for (int i = 0; i < 33; ++i)
        ScriptedPeer::sendDatagram(datagram, peer.port(), port);
    waitForQueued(0, 32);
    peer.sendMessage(notification(1));
    waitForQueued(1, 32);
    rapidjson::Document n;
    std::vector<uint8_t> d;
    ASSERT_EQ(session.pollNotification(n, d), RESULT_OK);
    EXPECT_TRUE(n.IsObject());
    EXPECT_TRUE(d.empty());
    // A fresh document: the notification is still in `n`, and a null `n2` shows that the second
    // poll delivered only the datagram, although it had been queued before the notification.
    rapidjson::Document n2;
    ASSERT_EQ(session.pollNotification(n2, d), RESULT_OK);
    EXPECT_TRUE(n2.IsNull());
    EXPECT_EQ(d, datagram);
}

TEST_F(SessionTest, AClosedSessionFailsAndSendsNothing) {
    session.close();
    rapidjson::Document response;
    EXPECT_EQ(session.executeRequest(request(session, "settings/persist"), response),
              RESULT_FAILED);
    session.sendRequest(request(session, "device/reboot"));
    rapidjson::Document n;
    std::vector<uint8_t> d;
    EXPECT_EQ(session.pollNotification(n, d), RESULT_FAILED);
    EXPECT_EQ(session.openDataChannel(NetworkLocation::fromHostOrder(0, freeUdpPort())),
              RESULT_FAILED);
    // Neither the refused request nor the refused send used up an id; -1 means that none has been
    // given out.
    EXPECT_EQ(session.lastRequestId(), -1);
    EXPECT_TRUE(peer.receivesNothing(200ms));
}

// Uses no fixture, because the fixture's SetUp would already have opened a session.
TEST(SessionOpenTest, FailsForALocationThatIsNotANetworkLocation) {
    struct OtherLocation : Location {
        std::string toString() const override { return "elsewhere"; }
        std::unique_ptr<Location> clone() const override {
            return std::make_unique<OtherLocation>();
        }
    };
    Session session;
    EXPECT_EQ(session.open(OtherLocation()), RESULT_FAILED);
    EXPECT_FALSE(session.isOpened());
}

// The peer going away ends the waiting request and poll at once, not after their time-out;
// what it queued before is still read, and later requests fail at once without being sent.
TEST_F(SessionTest, AClosedConnectionEndsWaitingRequestsAndPollsAtOnce) {
    session.setTimeout(60000);  // a time-out would fail the test's own limit first
    peer.sendMessage(notification(1));
    waitForQueued(1, 0);
    rapidjson::Document n;
    std::vector<uint8_t> d;
    ASSERT_EQ(session.pollNotification(n, d), RESULT_OK);

    peer.sendMessage(notification(2));
    // Number 2 must be in the queue before the connection goes, since the poll after the loss
    // expects to find it.
    waitForQueued(1, 0);
    auto pending = std::async(std::launch::async, [&] {
        rapidjson::Document response;
        return session.executeRequest(request(session, "settings/persist"), response);
    });
    // Once its line has arrived the request is known to have been sent, so closing now hits a
    // request that is waiting for its answer.
    ASSERT_FALSE(peer.readLine().empty());
    peer.closeClient();
    EXPECT_EQ(pending.get(), RESULT_CONNECTION_LOST);

    n = rapidjson::Document();
    ASSERT_EQ(session.pollNotification(n, d), RESULT_OK) << "queued before the loss";
    EXPECT_EQ(n["params"]["seq"].GetInt(), 2);
    // The queue is empty now, so the loss itself is reported. It differs from the RESULT_FAILED of
    // a session closed by its own side: this one has not been closed yet.
    EXPECT_EQ(session.pollNotification(n, d), RESULT_CONNECTION_LOST);
    rapidjson::Document response;
    EXPECT_EQ(session.executeRequest(request(session, "settings/persist"), response),
              RESULT_CONNECTION_LOST);

    session.close();
    open();
    EXPECT_EQ(exchange("\"result\":true"), RESULT_OK) << "a new connection starts afresh";
}

// The reader is woken once per scan: by the last block, by anything that is not a middle
// block, or by a batch of middle blocks (a stream whose scans never end). It then gets every
// block in order; a missing wake-up leaves it asleep for its whole poll time-out.
TEST_F(SessionTest, AWaitingReaderIsWokenByTheEndOfAScan) {
    // The block number is passed as text so that a malformed value such as "x" in quotes can be
    // put in its place.
    const auto block = [](const std::string &number) {
        return R"({"jsonrpc":"2.0","method":"notification/laserScan","params":{"block":)" + number +
               R"(,"timestamp":0,"layers":[]}})";
    };
    const std::vector<std::vector<std::string>> cases = {
        {"0", "1", "2", "3", "4", "5", "6", "7"},  // a whole scan
        {"7"},                                     // a lone last block
        {"0", "1", "\"x\""},                       // a malformed block ends the wait
        {"0", "9"},                                // so does a block number above 7
        {"0", "1", "2", "3", "4", "5", "6", "0"},  // eight middle blocks
    };
    // The time-out is twice the 30 s allowed for the reader below, so a missing wake-up shows as a
    // reader that is not ready and cannot be hidden by the poll's own time-out.
    session.setTimeout(60000);
    for (const auto &messages : cases) {
        auto reader = std::async(std::launch::async, [&] {
            std::vector<std::string> read;
            // Takes exactly as many entries as the case sends, which leaves the queue empty for
            // the next case. The blocks are turned back into the text they were sent as, so the
            // two lists can be compared directly.
            for (size_t i = 0; i < messages.size(); ++i) {
                rapidjson::Document n;
                std::vector<uint8_t> d;
                if (session.pollNotification(n, d) != RESULT_OK || !n.IsObject())
                    break;
                const rapidjson::Value &number = n["params"]["block"];
                read.push_back(number.IsInt() ? std::to_string(number.GetInt()) : "\"x\"");
            }
            return read;
        });
        for (const auto &number : messages)
            peer.sendMessage(block(number));
        ASSERT_EQ(reader.wait_for(30s), std::future_status::ready) << messages.back();
        EXPECT_EQ(reader.get(), messages);
    }
}

// Each block keeps the time it reached the host, not the later one at which a reader woken for
// the whole scan takes it.
TEST_F(SessionTest, EachEntryKeepsItsOwnArrivalTime) {
    // Wall-clock time in nanoseconds since the epoch, to compare with lastArrivalNs().
    const auto realtimeNs = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    peer.sendMessage(R"({"jsonrpc":"2.0","method":"notification/laserScan","params":{"block":0}})");
    waitForQueued(1, 0);
    // Taken after block 0 was queued and before block 7 is sent, so it separates the two arrivals.
    // If the session noted the time of the poll instead, the first entry would come out later than
    // `between`, since both are polled after it.
    const int64_t between = realtimeNs();
    peer.sendMessage(R"({"jsonrpc":"2.0","method":"notification/laserScan","params":{"block":7}})");
    waitForQueued(2, 0);
    rapidjson::Document n;
    std::vector<uint8_t> d;
    ASSERT_EQ(session.pollNotification(n, d), RESULT_OK);
    EXPECT_LE(session.lastArrivalNs(), between);
    ASSERT_EQ(session.pollNotification(n, d), RESULT_OK);
    EXPECT_GE(session.lastArrivalNs(), between);
}
