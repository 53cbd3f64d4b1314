/*
 * Checks both directions of the Foxglove WebSocket protocol as this server speaks it, and the
 * parsing of the address it listens on. Outgoing JSON is either parsed back and read field by
 * field or compared as whole text, and the binary message header is compared byte by byte.
 * Incoming requests must come out as a known kind, as unsupported or as invalid. The address cases
 * are a table of texts with the address and port each must give, or a refusal.
 */
#include "foxglove/ProtocolMessages.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "foxglove/ListenAddress.h"

namespace {

using namespace foxglove;

TEST(ProtocolMessages, AnnouncementsAreTheProtocolsJson) {
    rapidjson::Document info;
    info.Parse(serverInfoJson("Quillon 1", "42", {{"version", "1"}}).c_str());
    EXPECT_STREQ(info["op"].GetString(), "serverInfo");
    EXPECT_STREQ(info["name"].GetString(), "Quillon 1");
    EXPECT_EQ(info["capabilities"].Size(), 0u);  // read-only
    EXPECT_STREQ(info["sessionId"].GetString(), "42");
    EXPECT_STREQ(info["metadata"]["version"].GetString(), "1");

    // The quotes in the topic and the newline in the schema must be escaped in the JSON and come
    // back unchanged.
    Channel channel{"/scan \"front\"", "cdr", "sensor_msgs/msg/LaserScan", "float32 a\n",
                    "ros2msg"};
    rapidjson::Document advertise;
    advertise.Parse(advertiseJson({{3, channel}}).c_str());
    // An assertion that stops the test, because the lines below index into the document and need
    // it to be parsed.
    ASSERT_FALSE(advertise.HasParseError());
    const rapidjson::Value &c = advertise["channels"][0];
    EXPECT_EQ(c["id"].GetUint(), 3u);
    EXPECT_STREQ(c["topic"].GetString(), "/scan \"front\"");
    EXPECT_STREQ(c["schema"].GetString(), "float32 a\n");
    EXPECT_STREQ(c["schemaEncoding"].GetString(), "ros2msg");

    // Compared as text, so the order of the keys and the absence of spaces matter here, unlike in
    // the checks above.
    EXPECT_EQ(unadvertiseJson({3, 4}), R"({"op":"unadvertise","channelIds":[3,4]})");
    EXPECT_EQ(statusJson(StatusLevel::Warning, "slow"),
              R"({"op":"status","level":1,"message":"slow"})");
}

TEST(ProtocolMessages, MessageDataHeaderIsLittleEndian) {
    const auto header = messageDataHeader(0x01020304u, 0x1112131415161718ull);
    // One opcode byte, four of subscription id and eight of receive time make 13. The id
    // 0x01020304 goes out as 04 03 02 01.
    const std::array<uint8_t, 13> expected{0x01, 0x04, 0x03, 0x02, 0x01, 0x18, 0x17,
                                           0x16, 0x15, 0x14, 0x13, 0x12, 0x11};
    EXPECT_EQ(header, expected);
}

TEST(ProtocolMessages, ClientRequests) {
    ClientRequest r = parseClientRequest(
        R"({"op":"subscribe","subscriptions":[{"id":0,"channelId":3},{"id":1,"channelId":5}]})");
    EXPECT_EQ(r.kind, ClientRequest::Kind::Subscribe);
    EXPECT_EQ(r.subscriptions, (std::vector<std::pair<uint32_t, ChannelId>>{{0, 3}, {1, 5}}));
    r = parseClientRequest(R"({"op":"unsubscribe","subscriptionIds":[0,1]})");
    EXPECT_EQ(r.kind, ClientRequest::Kind::Unsubscribe);
    EXPECT_EQ(r.subscriptionIds, (std::vector<uint32_t>{0, 1}));
    r = parseClientRequest(R"({"op":"getParameters","parameterNames":[]})");
    // A well-formed request with an operation the server does not offer is told apart from a
    // malformed one and keeps its name in `op`.
    EXPECT_EQ(r.kind, ClientRequest::Kind::Unsupported);
    EXPECT_EQ(r.op, "getParameters");

    // Covers text that is no JSON object, a missing op or list, an entry without its channel, and
    // ids that are no 32-bit unsigned number: -1, 4294967296 (one past the largest) and a string.
    for (const char *invalid :
         {"", "[]", "not json", R"({"subscriptions":[]})", R"({"op":"subscribe"})",
          R"({"op":"subscribe","subscriptions":[{"id":-1,"channelId":3}]})",
          R"({"op":"subscribe","subscriptions":[{"id":4294967296,"channelId":3}]})",
          R"({"op":"subscribe","subscriptions":[{"id":1}]})",
          R"({"op":"unsubscribe","subscriptionIds":["a"]})"}) {
        EXPECT_EQ(parseClientRequest(invalid).kind, ClientRequest::Kind::Invalid) << invalid;
    }
}

TEST(ListenAddress, AsUsersWriteIt) {
    struct Case {
        const char *text;
        const char *address;  // null: refused
        uint16_t port;
    };
    // A port alone means loopback. IPv6 needs brackets, since in ::1:8765 the port can't be told
    // from the address, and brackets around IPv4 are refused, as are host names. The port must be
    // 1 to 65535 with nothing after it.
    for (const Case &c : std::vector<Case>{
             {"8765", "127.0.0.1", 8765},
             {"0.0.0.0:9000", "0.0.0.0", 9000},
             {"192.168.10.5:1", "192.168.10.5", 1},
             {"[::1]:8765", "::1", 8765},
             {"[::]:8765", "::", 8765},
             {"0", nullptr, 0},
             {"65536", nullptr, 0},
             {"", nullptr, 0},
             {"robot:8765", nullptr, 0},
             {"::1:8765", nullptr, 0},
             {"[127.0.0.1]:80", nullptr, 0},
             {"1.2.3.4:", nullptr, 0},
             {"1.2.3.4:8x", nullptr, 0},
         }) {
        ListenAddress a;
        std::string error;
        const bool ok = ListenAddress::parse(c.text, a, error);
        EXPECT_EQ(ok, c.address != nullptr) << c.text << ": " << error;
        // Address and port are compared only after a success that was expected; a refused text has
        // a null address to compare with.
        if (ok && c.address) {
            EXPECT_EQ(a.address, c.address) << c.text;
            EXPECT_EQ(a.port, c.port) << c.text;
        }
    }
    ListenAddress any;
    std::string error;
    // The last argument admits port 0, refused by default, with which the system picks a free port
    // when binding.
    EXPECT_TRUE(ListenAddress::parse("127.0.0.1:0", any, error, true));
    // The brackets return for IPv6, giving the form that parse() accepts.
    EXPECT_EQ((ListenAddress{"::1", 80}.toString()), "[::1]:80");
}

}  // namespace
