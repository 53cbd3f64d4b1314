// Device and Bootloader requests and results, byte for byte, against a scripted peer.
#include <cstring>
#include <functional>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "sdk/tavi/device/Bootloader.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/transport/Frame.h"
#include "tests/sdk/tavi/LoopbackHelpers.h"
#include "tests/sdk/tavi/ScriptedPeer.h"

using namespace tavi_sdk;
using namespace tavi_test;

namespace {

// The device side of one exchange: the body the library sent and the answer to give.
struct Exchange {
    // Stays empty if the line was too short or did not hold a JSON object, so that a comparison
    // with the expected body fails.
    std::string sent;  // compact JSON body
    // Kept in parsed form because peer.reply() takes the request together with the answer.
    rapidjson::Document request;
};

// Lets the Device and Bootloader tests share one way of talking to the peer. Operations block
// until they are answered, so they run on a second thread while the test thread plays the device.
template <typename Target>
class PeerFixture : public ::testing::Test {
protected:
    // Runs `operation` on another thread, answers its request with `answer` (a member such as
    // "\"result\":5"; empty: no answer) and returns the operation's result.
    template <typename F>
    int run(F operation, const std::string &answer, std::string *sent = nullptr) {
        // std::launch::async is needed: a deferred operation would not start until get(), while
        // receive() below already waits for its request.
        auto result = std::async(std::launch::async, operation);
        Exchange exchange = receive();
        if (sent)
            *sent = exchange.sent;
        if (!answer.empty())
            peer.reply(exchange.request, answer);
        // Waits for the operation to finish. If no answer was given, that is when the operation
        // gives up by itself.
        return result.get();
    }

    // Reads one line, parses it without its last two bytes, the line ending, and keeps the compact
    // form of the body for comparison.
    Exchange receive() {
        Exchange exchange;
        const std::string line = peer.readLine();
        EXPECT_GE(line.size(), 2u);
        // Without this check, size() - 2 would wrap round to a huge length for an empty or
        // one-byte line.
        if (line.size() >= 2) {
            parseFrameLine(line.data(), line.size() - 2, exchange.request);
            if (exchange.request.IsObject())
                exchange.sent = compact(exchange.request);
        }
        return exchange;
    }

    // Must stay declared before device, whose initialiser calls peer.location(). Members are
    // destroyed in reverse order, so the device also goes away before its peer.
    ScriptedPeer peer;
    Target device{peer.location()};
};

class DeviceTest : public PeerFixture<Device> {
protected:
    // Device::open() does not return until its question about the data channel, request 0, has
    // been answered, so it runs on another thread. The answer false lets it finish without asking
    // for a port. The requests of the tests therefore start at id 1.
    void SetUp() override {
        auto opened = std::async(std::launch::async, [this] { return device.open(); });
        ASSERT_TRUE(peer.accept());
        Exchange oob = receive();
        EXPECT_EQ(
            oob.sent,
            R"({"jsonrpc":"2.0","method":"settings/get","params":{"entry":"transport.oob.enabled"},"id":0})");
        peer.reply(oob.request, "\"result\":false");
        ASSERT_EQ(opened.get(), RESULT_OK);
        ASSERT_TRUE(device.isOpened());
    }
};

class BootloaderTest : public PeerFixture<Bootloader> {
protected:
    // Unlike Device, the Bootloader asks nothing while opening, so open() can be called directly
    // and accept() can follow it.
    void SetUp() override {
        ASSERT_EQ(device.open(), RESULT_OK);
        ASSERT_TRUE(peer.accept());
    }
};

}  // namespace

// Each call uses the next id, starting from 1. The expected texts also fix the order of the
// members: "vendor" comes after "params" and is present only for vendor entries, and a request
// without parameters has no "params" at all.
TEST_F(DeviceTest, SerialisesTheCatalogue) {
    std::string sent;
    EXPECT_EQ(run([&] { return device.setScanFrequency(20); }, "\"result\":true", &sent),
              RESULT_OK);
    EXPECT_EQ(
        sent,
        R"({"jsonrpc":"2.0","method":"settings/set","params":{"entry":"scan.frequency","value":20},"id":1})");
    int32_t threshold = 0;
    EXPECT_EQ(run([&] { return device.getBackgroundIntensityThreshold(threshold); },
                  "\"result\":812", &sent),
              RESULT_OK);
    EXPECT_EQ(threshold, 812);
    EXPECT_EQ(
        sent,
        R"({"jsonrpc":"2.0","method":"settings/get","params":{"entry":"rangefinder.backgroundIntensityThreshold"},"vendor":true,"id":2})");
    EXPECT_EQ(run([&] { return device.setCalibrationEnabled(false); }, "\"result\":true", &sent),
              RESULT_OK);
    EXPECT_EQ(
        sent,
        R"({"jsonrpc":"2.0","method":"calibration/set","params":{"entry":"calibration.enabled","value":false},"vendor":true,"id":3})");
    // A null result counts as success here, just as true does for the other commands.
    EXPECT_EQ(run([&] { return device.persistSettings(); }, "\"result\":null", &sent), RESULT_OK);
    EXPECT_EQ(sent, R"({"jsonrpc":"2.0","method":"settings/persist","id":4})");
    EXPECT_EQ(run([&] { return device.startStreaming(); }, "\"result\":true", &sent), RESULT_OK);
    EXPECT_EQ(sent, R"({"jsonrpc":"2.0","method":"scan/startStreaming","id":5})");
    std::string state;
    EXPECT_EQ(
        run([&] { return device.queryState(state); }, "\"result\":\"scan\\u0000ning\"", &sent),
        RESULT_OK);
    EXPECT_EQ(state, "scan") << "copied up to the first NUL";
    EXPECT_EQ(
        sent,
        R"({"jsonrpc":"2.0","method":"device/queryInfo","params":{"entry":"status.state"},"id":6})");
}

// Every operation of the catalogue: its method, entry, vendor flag and value, byte for byte.
TEST_F(DeviceTest, EveryOperationSendsItsMethodEntryAndVendorFlag) {
    struct Case {
        std::function<int()> operation;
        // Only the value of the result; the loop adds the "result" member name in front of it.
        const char *answer;
        const char *request;  // without the trailing "id"
    };
    int32_t number = 0;
    bool flag = false;
    uint32_t address = 0;
    uint16_t port = 0;
    std::string text;
    double hz = 0;
    const std::vector<Case> cases = {
        {[&] { return device.getBackgroundIntensityThreshold(number); }, "1",
         R"("method":"settings/get","params":{"entry":"rangefinder.backgroundIntensityThreshold"},"vendor":true)"},
        {[&] { return device.setBackgroundIntensityThreshold(-3); }, "true",
         R"("method":"settings/set","params":{"entry":"rangefinder.backgroundIntensityThreshold","value":-3},"vendor":true)"},
        {[&] { return device.getCalibrationEnabled(flag); }, "true",
         R"("method":"calibration/get","params":{"entry":"calibration.enabled"},"vendor":true)"},
        {[&] { return device.setCalibrationEnabled(true); }, "true",
         R"("method":"calibration/set","params":{"entry":"calibration.enabled","value":true},"vendor":true)"},
        {[&] { return device.getIpv4Address(address); }, "\"1.2.3.4\"",
         R"("method":"settings/get","params":{"entry":"connectivity.network.ipv4.address"})"},
        {[&] { return device.setIpv4Address(address); }, "true",
         R"("method":"settings/set","params":{"entry":"connectivity.network.ipv4.address","value":"1.2.3.4"})"},
        {[&] { return device.getIpv4Subnet(address); }, "\"255.255.0.0\"",
         R"("method":"settings/get","params":{"entry":"connectivity.network.ipv4.subnet"})"},
        {[&] { return device.setIpv4Subnet(address); }, "true",
         R"("method":"settings/set","params":{"entry":"connectivity.network.ipv4.subnet","value":"255.255.0.0"})"},
        {[&] { return device.getOobEnabled(flag); }, "true",
         R"("method":"settings/get","params":{"entry":"transport.oob.enabled"})"},
        {[&] { return device.setOobEnabled(false); }, "true",
         R"("method":"settings/set","params":{"entry":"transport.oob.enabled","value":false})"},
        {[&] { return device.getOobTargetPort(port); }, "65535",
         R"("method":"settings/get","params":{"entry":"transport.oob.targetPort"})"},
        {[&] { return device.setOobTargetPort(port); }, "true",
         R"("method":"settings/set","params":{"entry":"transport.oob.targetPort","value":65535})"},
        {[&] { return device.getOutlierFilterEnabled(flag); }, "false",
         R"("method":"settings/get","params":{"entry":"filters.outlierFilter.enabled"})"},
        {[&] { return device.setOutlierFilterEnabled(true); }, "true",
         R"("method":"settings/set","params":{"entry":"filters.outlierFilter.enabled","value":true})"},
        {[&] { return device.getOutlierFilterStrength(number); }, "30",
         R"("method":"settings/get","params":{"entry":"filters.outlierFilter.strength"})"},
        {[&] { return device.setOutlierFilterStrength(31); }, "true",
         R"("method":"settings/set","params":{"entry":"filters.outlierFilter.strength","value":31})"},
        {[&] { return device.getShadowFilterEnabled(flag); }, "true",
         R"("method":"settings/get","params":{"entry":"filters.shadowFilter.enabled"})"},
        {[&] { return device.setShadowFilterEnabled(false); }, "true",
         R"("method":"settings/set","params":{"entry":"filters.shadowFilter.enabled","value":false})"},
        {[&] { return device.getShadowFilterStrength(number); }, "50",
         R"("method":"settings/get","params":{"entry":"filters.shadowFilter.strength"})"},
        {[&] { return device.setShadowFilterStrength(51); }, "true",
         R"("method":"settings/set","params":{"entry":"filters.shadowFilter.strength","value":51})"},
        {[&] { return device.getScanFrequency(number); }, "15",
         R"("method":"settings/get","params":{"entry":"scan.frequency"})"},
        {[&] { return device.setScanFrequency(25); }, "true",
         R"("method":"settings/set","params":{"entry":"scan.frequency","value":25})"},
        {[&] { return device.persistSettings(); }, "true", R"("method":"settings/persist")"},
        {[&] { return device.queryFirmwareVersion(text); }, "\"0201\"",
         R"("method":"device/queryInfo","params":{"entry":"version.firmware"})"},
        {[&] { return device.queryHardwareVersion(text); }, "\"0100\"",
         R"("method":"device/queryInfo","params":{"entry":"version.hardware"})"},
        {[&] { return device.queryModel(text); }, "\"m\"",
         R"("method":"device/queryInfo","params":{"entry":"identity.model"})"},
        {[&] { return device.querySerial(text); }, "\"s\"",
         R"("method":"device/queryInfo","params":{"entry":"identity.serial"})"},
        {[&] { return device.queryState(text); }, "\"idle\"",
         R"("method":"device/queryInfo","params":{"entry":"status.state"})"},
        {[&] { return device.queryMotorFrequency(hz); }, "15.02",
         R"("method":"device/queryInfo","params":{"entry":"status.motorFrequency"})"},
        {[&] { return device.startStreaming(); }, "true", R"("method":"scan/startStreaming")"},
        {[&] { return device.stopStreaming(); }, "true", R"("method":"scan/stopStreaming")"},
    };
    int id = 1;  // request 0 was the data-channel question of open
    for (const Case &c : cases) {
        std::string sent;
        EXPECT_EQ(run(c.operation, std::string("\"result\":") + c.answer, &sent), RESULT_OK)
            << c.request;
        // Puts the whole body together from the fixed start, the text of the row and the running
        // id; the first row ends in "id":1. A row that sent more or less than one request would
        // upset the ids of the rows after it.
        EXPECT_EQ(sent, std::string(R"({"jsonrpc":"2.0",)") + c.request +
                            ",\"id\":" + std::to_string(id++) + "}");
    }
    EXPECT_EQ(hz, 15.02);
    // 0xFFFF is the same in either byte order, so this holds on any host. The byte order itself is
    // tested with other values in the next test.
    EXPECT_EQ(port, 0xFFFF);
}

TEST_F(DeviceTest, ConvertsAddressesAndPortsInNetworkOrder) {
    std::string sent;
    uint32_t address = 0;
    EXPECT_EQ(run([&] { return device.getIpv4Address(address); }, "\"result\":\"10.1.2.3\""),
              RESULT_OK);
    EXPECT_EQ(std::memcmp(&address, "\x0A\x01\x02\x03", 4), 0);
    // Sends back the address just read, which shows that the setter undoes the conversion of the
    // getter.
    EXPECT_EQ(run([&] { return device.setIpv4Subnet(address); }, "\"result\":true", &sent),
              RESULT_OK);
    EXPECT_NE(
        sent.find(R"("params":{"entry":"connectivity.network.ipv4.subnet","value":"10.1.2.3"})"),
        std::string::npos);
    uint16_t port = 0;
    EXPECT_EQ(run([&] { return device.getOobTargetPort(port); }, "\"result\":2368"), RESULT_OK);
    // 2368 is 0x0940, so the high byte 09 comes first in memory.
    EXPECT_EQ(std::memcmp(&port, "\x09\x40", 2), 0);
    // A port above 65535 is not rejected but cut: 68304 is 0x10AD0, its low 16 bits are 0x0AD0,
    // and the setter below sends that as 2768.
    EXPECT_EQ(run([&] { return device.getOobTargetPort(port); }, "\"result\":68304"), RESULT_OK);
    EXPECT_EQ(std::memcmp(&port, "\x0A\xD0", 2), 0) << "low 16 bits of 0x10AD0";
    EXPECT_EQ(run([&] { return device.setOobTargetPort(port); }, "\"result\":true", &sent),
              RESULT_OK);
    EXPECT_NE(sent.find(R"("value":2768})"), std::string::npos);
}

// Results of the wrong JSON type give RESULT_PROTOCOL_ERROR and leave the output alone.
TEST_F(DeviceTest, RejectsResultsOfTheWrongType) {
    // The outputs start with values that none of the answers contains, so that any write by a
    // failed call is noticed.
    int32_t number = -7;
    uint32_t address = 99;
    uint16_t port = 99;
    std::string text = "unchanged";
    double hz = -1;
    EXPECT_EQ(run([&] { return device.getScanFrequency(number); }, "\"result\":\"15\""),
              RESULT_PROTOCOL_ERROR);
    // A fraction is refused and not rounded, and 4294967296 in the next call is refused because it
    // does not fit into 32 bits.
    EXPECT_EQ(run([&] { return device.getScanFrequency(number); }, "\"result\":15.5"),
              RESULT_PROTOCOL_ERROR);
    EXPECT_EQ(run([&] { return device.getShadowFilterStrength(number); }, "\"result\":4294967296"),
              RESULT_PROTOCOL_ERROR);
    EXPECT_EQ(number, -7);
    // 167838211 is 0x0A010203, the numeric form of 10.1.2.3. Even so, only dotted text is accepted
    // as an address, and 300 in the call after it is too large for one byte.
    EXPECT_EQ(run([&] { return device.getIpv4Address(address); }, "\"result\":167838211"),
              RESULT_PROTOCOL_ERROR);
    EXPECT_EQ(run([&] { return device.getIpv4Address(address); }, "\"result\":\"300.1.2.3\""),
              RESULT_PROTOCOL_ERROR);
    EXPECT_EQ(address, 99u);
    EXPECT_EQ(run([&] { return device.getOobTargetPort(port); }, "\"result\":\"2368\""),
              RESULT_PROTOCOL_ERROR);
    EXPECT_EQ(port, 99);
    EXPECT_EQ(run([&] { return device.queryModel(text); }, "\"result\":5"), RESULT_PROTOCOL_ERROR);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(run([&] { return device.queryMotorFrequency(hz); }, "\"result\":\"15\""),
              RESULT_PROTOCOL_ERROR);
    EXPECT_EQ(hz, -1);
    // A whole number is valid for a floating-point result, although text is not.
    EXPECT_EQ(run([&] { return device.queryMotorFrequency(hz); }, "\"result\":15"), RESULT_OK);
    EXPECT_EQ(hz, 15.0);
    // Only JSON true counts as true.
    bool flag = true;
    // Boolean getters are more lenient than the others: a result of another type is not a protocol
    // error but is read as false.
    EXPECT_EQ(run([&] { return device.getOobEnabled(flag); }, "\"result\":1"), RESULT_OK);
    EXPECT_FALSE(flag);
    // Error responses leave outputs alone too.
    EXPECT_EQ(run([&] { return device.getScanFrequency(number); }, "\"error\":{\"code\":-32602}"),
              RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(number, -7);
}

TEST_F(DeviceTest, RebootRequestsReturnAtOnce) {
    // Both calls are made on the test thread before the peer reads anything. If either waited for
    // an answer, the test would not reach receive() until that wait ended. The requests must still
    // arrive in the order of the calls.
    device.rebootToBootloader();
    device.reboot();
    EXPECT_EQ(receive().sent, R"({"jsonrpc":"2.0","method":"device/rebootToBootloader","id":1})");
    EXPECT_EQ(receive().sent, R"({"jsonrpc":"2.0","method":"device/reboot","id":2})");
}

TEST_F(DeviceTest, ReadsBlocksAndRejectsMalformedNotifications) {
    // Both notifications are sent before the first read, the malformed one first. It must cost
    // exactly one failed read, after which the next call returns the good block.
    peer.sendMessage(
        R"({"jsonrpc":"2.0","method":"notification/laserScan","params":{"block":"x"}})");
    peer.sendMessage(
        R"({"jsonrpc":"2.0","method":"notification/laserScan","params":{"block":2,"timestamp":7,"layers":[{"ranges":"AQACAA==","intensities":"CQk="}]}})");
    ScanBlock block;
    EXPECT_EQ(device.readScanBlock(block), RESULT_PROTOCOL_ERROR);
    ASSERT_EQ(device.readScanBlock(block), RESULT_OK);
    EXPECT_EQ(block.block, 2);
    EXPECT_EQ(block.timestamp, 7u);
    ASSERT_EQ(block.layers.size(), 1u);
    EXPECT_EQ(block.layers[0].ranges, (std::vector<uint16_t>{1, 2}));
    // "CQk=" is two bytes of 9. Without a raw flag each byte is one sample, whereas the ranges
    // take two bytes each.
    EXPECT_EQ(block.layers[0].intensities, (std::vector<uint16_t>{9, 9}));
    // No more blocks are coming, so the read has to run into this timeout. The block must then
    // still hold the data of the last good read.
    device.setTimeout(200);
    EXPECT_EQ(device.readScanBlock(block), RESULT_TIMED_OUT);
    EXPECT_EQ(block.block, 2);
    device.close();
    // After close() the read fails outright and does not report a timeout.
    EXPECT_EQ(device.readScanBlock(block), RESULT_FAILED);
}

TEST(DeviceOpenTest, BindsTheDataChannelOrFailsClosed) {
    struct Case {
        const char *name;
        std::string portAnswer;
        bool takePort;
        int expected;
    };
    asio::io_context io;
    // Binding to port 0 lets the system choose a free port. The socket stays open until the end of
    // the test, so the port is still occupied when the second case tries to use it.
    asio::ip::udp::socket taken(io, asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0));
    const uint16_t takenPort = taken.local_endpoint().port();
    const uint16_t freePort = freeUdpPort();
    // An unreadable port makes open() fail with RESULT_FAILED, whatever the peer's own error code
    // was; the same -32603 reaches the caller of verifyHash as RESULT_INTERNAL_ERROR.
    const std::vector<Case> cases = {
        {"free port", "\"result\":" + std::to_string(freePort), false, RESULT_OK},
        {"port taken", "\"result\":" + std::to_string(takenPort), true, RESULT_ADDRESS_IN_USE},
        {"port unreadable", "\"error\":{\"code\":-32603}", false, RESULT_FAILED},
    };
    for (const auto &c : cases) {
        ScriptedPeer peer;
        Device device(peer.location());
        auto opened = std::async(std::launch::async, [&] { return device.open(); });
        ASSERT_TRUE(peer.accept());
        // Answering true to the first question makes open() go on to ask for the target port as
        // request 1, a step that the fixture avoids by answering false.
        peer.reply(peer.readMessage(), "\"result\":true");
        rapidjson::Document portRequest = peer.readMessage();
        EXPECT_EQ(
            compact(portRequest),
            R"({"jsonrpc":"2.0","method":"settings/get","params":{"entry":"transport.oob.targetPort"},"id":1})");
        peer.reply(portRequest, c.portAnswer);
        EXPECT_EQ(opened.get(), c.expected) << c.name;
        // A failed open must leave the device closed, even though the connection to the peer had
        // already been made.
        EXPECT_EQ(device.isOpened(), c.expected == RESULT_OK) << c.name;
    }
}

TEST(DeviceOpenTest, NonNetworkLocationFails) {
    // A location that names no network address, so open() has nothing to connect to.
    struct OtherLocation : Location {
        std::string toString() const override { return "elsewhere"; }
        std::unique_ptr<Location> clone() const override {
            return std::make_unique<OtherLocation>();
        }
    };
    Device device{OtherLocation()};
    EXPECT_EQ(device.open(), RESULT_FAILED);
    // The temporary passed to the constructor no longer exists here, so the text has to come from
    // a copy that the device holds.
    EXPECT_EQ(device.location().toString(), "elsewhere");
    int32_t value = 0;
    // An operation on a device that never opened returns RESULT_FAILED straight away instead of
    // waiting for a peer.
    EXPECT_EQ(device.getScanFrequency(value), RESULT_FAILED);
}

TEST_F(BootloaderTest, EncodesChunksAndDigests) {
    struct Case {
        int length;
        size_t chars;
        // Only tells apart no padding, one "=" and "=="; the letter in "A=" is not compared with
        // the content.
        const char *ending;
    };
    std::vector<uint8_t> chunk(512);
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<uint8_t>(i * 31);
    // 512 bytes are 170 groups of three and 2 bytes over, giving 171 * 4 = 684 characters and one
    // "=". A length of 0 is also valid and sends an empty content string.
    for (const Case &c :
         {Case{512, 684, "A="}, Case{511, 684, "=="}, Case{510, 680, ""}, Case{0, 0, ""}}) {
        std::string sent;
        ASSERT_EQ(
            run([&] { return device.writeData(chunk.data(), c.length); }, "\"result\":true", &sent),
            RESULT_OK);
        const std::string prefix =
            R"({"jsonrpc":"2.0","method":"firmware/writeData","params":{"content":")";
        ASSERT_EQ(sent.compare(0, prefix.size(), prefix), 0) << sent;
        // The Base64 alphabet has no quotation mark, so the next one after the prefix closes the
        // content.
        const size_t end = sent.find('"', prefix.size());
        const std::string content = sent.substr(prefix.size(), end - prefix.size());
        EXPECT_EQ(content.size(), c.chars) << c.length;
        const std::string ending = c.ending;
        if (!ending.empty()) {
            EXPECT_EQ(content.substr(content.size() - 2).back(), '=') << c.length;
            EXPECT_EQ(content.substr(content.size() - 2) == "==", ending == "==") << c.length;
        } else {
            EXPECT_EQ(content.find('='), std::string::npos) << c.length;
        }
    }

    // The 16 bytes leave one over after five groups of three, so the text expected below has 24
    // characters and ends in "==".
    const uint8_t digest[16] = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
    // The result code and the verdict are separate: a digest that does not match is still
    // RESULT_OK, with matches set to false. As with the boolean getters, a result of 1 does not
    // count as true.
    struct Verify {
        const char *answer;
        int result;
        bool matches;
    };
    for (const Verify &v :
         {Verify{"\"result\":true", RESULT_OK, true}, Verify{"\"result\":false", RESULT_OK, false},
          Verify{"\"result\":1", RESULT_OK, false},
          Verify{"\"error\":{\"code\":-32603}", RESULT_INTERNAL_ERROR, true}}) {
        // Starts as true in each round, so the rows that expect false prove that it was written,
        // and the error row proves that it was left alone.
        bool matches = true;
        std::string sent;
        EXPECT_EQ(run([&] { return device.verifyHash(digest, matches); }, v.answer, &sent),
                  v.result)
            << v.answer;
        EXPECT_EQ(matches, v.matches) << v.answer << " (left alone on failure)";
        EXPECT_NE(
            sent.find(
                R"("method":"firmware/verifyHash","params":{"expected":"1B2M2Y8AsgTpgAmY7PhCfg=="})"),
            std::string::npos)
            << sent;
    }
    std::string sent;
    // The value of the result does not matter for these commands: 0 here and "done" for
    // commitUpdate are both success. The id is left out of the comparison.
    EXPECT_EQ(run([&] { return device.beginUpdate(); }, "\"result\":0", &sent), RESULT_OK);
    EXPECT_NE(sent.find(R"({"jsonrpc":"2.0","method":"firmware/beginUpdate","id":)"),
              std::string::npos);
    // The error code -1 is reported as RESULT_PROTOCOL_ERROR, unlike -32602 and -32603, which have
    // results of their own.
    EXPECT_EQ(run([&] { return device.endUpdate(); }, "\"error\":{\"code\":-1}"),
              RESULT_PROTOCOL_ERROR);
    EXPECT_EQ(run([&] { return device.commitUpdate(); }, "\"result\":\"done\"", &sent), RESULT_OK);
    EXPECT_NE(sent.find(R"("method":"firmware/commitUpdate")"), std::string::npos);
}
