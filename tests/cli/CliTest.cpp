// quillon-cli as users run it, against both simulated scanners on loopback: info, get and set
// with the simulator's own view of its settings, refused and invalid values, unreachable
// scanners, and streams that run, stall and stop answering. Every failure must be one line on
// standard error with the documented exit code.

#include <algorithm>
#include <chrono>
#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "core/FailureReason.h"
#include "sdk/tavi/ResultCode.h"
#include "tests/cli/CliProcess.h"
#include "tests/core/SimulatorPorts.h"
#include "tools/orva20_sim/Simulator.h"
#include "tools/tavi_sim/Simulator.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr milliseconds kCommandLimit(30000);  // generous: sanitizers on a busy machine

using Result = CliResult;

// The path of the program goes in front because runToEnd spawns its first argument. The vector is
// taken by value, so the insertion leaves the caller's list as it was. A command that does not
// start or runs past the limit gives code -1, which matches none of the exit codes expected below,
// so a hang shows up as a failed check.
Result runCli(std::vector<std::string> args) {
    args.insert(args.begin(), QUILLON_CLI);
    return runToEnd(args, kCommandLimit);
}

// Counts line breaks, not pieces of text: a message without its final newline counts as 0.
// Expecting 1 therefore asks for one line that is also properly ended.
size_t lines(const std::string &text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Both simulators live in the test process while the CLI runs as a child and reaches them over
// loopback. A test can thus compare what the CLI printed with what the simulator holds, and switch
// faults on while a command is running. The fixture is built anew for each test, so stored
// settings and faults do not carry over.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        tavi_sim::SimOptions options;
        options.port = 0;
        options.bootloaderPort = 0;
        // InfoShowsIdentityAndSettingsOfBothFamilies expects this value as "30 Hz"; change both
        // together.
        options.scanFrequency = 30;
        tavi_ = std::make_unique<tavi_sim::Simulator>(options);
        tavi_->start();
        taviDevice_ = "tavi://127.0.0.1:" + std::to_string(tavi_->port());

        orva20_sim::SimulatorConfig config;
        config.bindAddress = "127.0.0.1";
        config.commandPort = 0;
        config.dataPort = freeUdpPort();
        config.scanRate = 20;
        legacy_ = std::make_unique<orva20_sim::Simulator>(config);
        legacy_->start();
        // The configuration asks for command port 0, so the address can be built only after
        // start(), from the port the simulator reports.
        legacyDevice_ = "orva20://127.0.0.1:" + std::to_string(legacy_->commandPort());
    }
    void TearDown() override {
        legacy_->stop();
        tavi_->stop();
    }

    std::unique_ptr<tavi_sim::Simulator> tavi_;
    std::unique_ptr<orva20_sim::Simulator> legacy_;
    std::string taviDevice_;
    std::string legacyDevice_;
};

TEST_F(CliTest, InfoShowsIdentityAndSettingsOfBothFamilies) {
    Result r = runCli({"info", taviDevice_});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("identity.serial                            SIM-000001"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("scan.frequency                             30 Hz"), std::string::npos);
    EXPECT_NE(r.out.find("transport.oob.enabled                      false"), std::string::npos);

    // In the JSON form the names and values stand without padding or spaces, and a number such as
    // the offset 250 is not quoted, so these searches also fix the types of the values.
    r = runCli({"info", legacyDevice_, "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"identity.serial\":\"ORVA20C-SIM-000001\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"calibration.offset\":250"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"identity.model\":\"ORVA-20C\""), std::string::npos) << r.out;
}

TEST_F(CliTest, UnreachableScannersExitThreeWithOneLine) {
    // Each case fails at a different stage: a refused connection, a UDP port where nothing is
    // expected to answer, and a name under .invalid, a top-level domain reserved so that it does
    // not resolve. All three must end in the same exit code.
    const uint16_t closedUdp = freeUdpPort();
    const std::string cases[] = {
        "tavi://127.0.0.1:1",  // refused
        "orva20://127.0.0.1:" + std::to_string(closedUdp),
        "tavi://no-such-host.invalid",
    };
    for (const std::string &device : cases) {
        const Result r = runCli({"get", device, "identity.serial"});
        EXPECT_EQ(r.code, 3) << device << ": " << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("quillon-cli: " + device.substr(0, 7), 0), 0u) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST_F(CliTest, GetAndSetRoundTripThroughTheScanner) {
    Result r = runCli({"set", taviDevice_, "filters.shadowFilter.strength", "72"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The whole line is compared, so the old value counts too: 50 must be what a fresh simulator
    // holds for this entry.
    EXPECT_EQ(r.out, "filters.shadowFilter.strength: 50 -> 72; stored; in effect now\n");
    EXPECT_EQ(tavi_->settings().intValue("filters.shadowFilter.strength", true), 72);

    r = runCli({"set", taviDevice_, "transport.oob.targetPort", "2400"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("takes effect after the scanner reboots"), std::string::npos);
    // The new port is already printed although the set reported that it takes effect only after a
    // reboot, and there has been no reboot in between. The output is the bare value and a newline,
    // fit for use in scripts.
    r = runCli({"get", taviDevice_, "transport.oob.targetPort"});
    EXPECT_EQ(r.out, "2400\n");

    r = runCli({"set", taviDevice_, "filters.outlierFilter.strength", "12"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("not stored"), std::string::npos) << r.out;
    // Read without the second argument, unlike the shadow filter above: the command reported that
    // one as stored and this one as not stored.
    EXPECT_EQ(tavi_->settings().intValue("filters.outlierFilter.strength"), 12);

    r = runCli({"set", legacyDevice_, "network.peerAddress", "10.1.2.3"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(legacy_->settings().stored.peer, 0x0A010203u);
    r = runCli({"get", legacyDevice_, "network.peerAddress"});
    EXPECT_EQ(r.out, "10.1.2.3\n");

    r = runCli({"set", legacyDevice_, "calibration.offset", "240"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(legacy_->settings().persistedOffset, 240);
}

TEST_F(CliTest, BadValuesAreRefusedBeforeAnythingIsSent) {
    // Each pair is wrong in its own way, such as a subnet mask with a gap in its ones or a word
    // where a switch is expected. What is accepted depends on the family: scan.frequency 20 is
    // refused here for the orva20 scanner, while ARefusedSettingExitsOneAndSaysSo gets the same
    // pair as far as the tavi simulator.
    struct Case {
        std::string device, entry, value;
    } cases[] = {
        {taviDevice_, "scan.frequency", "17"},
        {taviDevice_, "connectivity.network.ipv4.subnet", "255.0.255.0"},
        {taviDevice_, "connectivity.network.ipv4.address", "255.255.255.255"},
        {taviDevice_, "transport.oob.enabled", "maybe"},
        {taviDevice_, "identity.serial", "X"},
        {taviDevice_, "no.such.entry", "1"},
        {legacyDevice_, "network.dataPort", "0"},
        {legacyDevice_, "scan.frequency", "20"},
    };
    // Cleared right before the loop, so that whatever the logs hold afterwards was sent by these
    // commands. The logs are checked once after all the cases; a single request from one of them
    // is enough to fail the test.
    tavi_->clearRequestLog();
    legacy_->clearRequests();
    for (const Case &c : cases) {
        const Result r = runCli({"set", c.device, c.entry, c.value});
        EXPECT_EQ(r.code, 2) << c.entry << " " << c.value << ": " << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
    }
    EXPECT_TRUE(tavi_->requestLog().empty());
    EXPECT_TRUE(legacy_->requests().empty());
}

TEST_F(CliTest, SetKeepsToTheFirmwareGatesOfTheWindow) {
    // A scanner whose firmware has the scan frequency but not yet the data channel.
    tavi_sim::SimOptions options;
    options.port = 0;
    options.bootloaderPort = 0;
    options.firmwareVersion = "0102";
    // A third simulator beside the fixture's two, because the firmware version is given when it is
    // built.
    tavi_sim::Simulator older(options);
    older.start();
    const std::string device = "tavi://127.0.0.1:" + std::to_string(older.port());

    Result r = runCli({"set", device, "transport.oob.targetPort", "2400"});
    // Exit code 1 and not 2: the arguments are well formed, and only the version reported by the
    // scanner rules the setting out.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("needs firmware 0201 or newer; the scanner reports 0102"),
              std::string::npos)
        << r.err;
    // The log need not be empty, since the command has to ask the scanner for its version. Only a
    // request that begins with settings/set would mean that the value was sent despite the gate.
    for (const std::string &line : older.requestLog()) {
        EXPECT_EQ(line.rfind("settings/set", 0), std::string::npos) << line;
    }

    // The same scanner still takes another entry, so the gate belongs to the single entry and not
    // to old firmware as a whole.
    r = runCli({"set", device, "scan.frequency", "25"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(older.settings().intValue("scan.frequency", true), 25);
    older.stop();
}

TEST_F(CliTest, ARefusedSettingExitsOneAndSaysSo) {
    // The fault is tied to settings/set, so other requests are still answered and the command gets
    // as far as writing. The value 20 passes the CLI's own check, which would have given exit code
    // 2; code 1 shows that the refusal came from the scanner.
    tavi_->faults().setError(-32602, "settings/set");
    Result r = runCli({"set", taviDevice_, "scan.frequency", "20"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    // The expected text is taken from failure_reason instead of being written out, so rewording
    // the reason there does not break this test.
    EXPECT_NE(r.err.find("set scan.frequency 20: " +
                         failure_reason::forTaviResult(tavi_sdk::RESULT_INVALID_ARGUMENT)),
              std::string::npos)
        << r.err;

    orva20_sim::SimulatorFaults faults;
    faults.status = 7;
    legacy_->setFaults(faults);
    r = runCli({"set", legacyDevice_, "network.subnet", "255.255.0.0"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(failure_reason::kLegacyRequestFailed), std::string::npos) << r.err;
}

TEST_F(CliTest, StreamReportsHealthAndEndsWithASummary) {
    for (const std::string &device : {taviDevice_, legacyDevice_}) {
        const Result r = runCli({"stream", device, "--seconds", "3"});
        EXPECT_EQ(r.code, 0) << device << ": " << r.err;
        EXPECT_NE(r.out.find(" scans/s | "), std::string::npos) << r.out;
        // The median of the last scan's ranges is worked out only for a read-out that is
        // printed: each one with returns shows it between the least and the greatest.
        const std::regex range(R"(range ([0-9.]+)/([0-9.]+)/([0-9.]+) m)");
        int withReturns = 0;
        // Walks over every read-out in the output; the three groups are the least, median and
        // greatest range. For example "range 0.5/2.1/8.0 m" passes, and a greatest range of 0
        // marks a scan without returns, which is passed over. The count checked after the loop
        // keeps the test from succeeding when there was nothing to compare.
        for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), range);
             it != std::sregex_iterator(); ++it) {
            const double low = std::stod((*it)[1]), median = std::stod((*it)[2]);
            const double high = std::stod((*it)[3]);
            if (high > 0) {
                ++withReturns;
                EXPECT_TRUE(low <= median && median <= high && median > 0) << it->str();
            }
        }
        EXPECT_GT(withReturns, 0) << r.out;
        const auto summary = r.out.find("summary of " + device);
        ASSERT_NE(summary, std::string::npos) << r.out;
        // Searched from the summary onwards, so an early read-out with no scans yet does not
        // matter. The leading space keeps a count such as "40 scans" from matching.
        EXPECT_EQ(r.out.find(" 0 scans", summary), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(" complete, 0 incomplete", summary), std::string::npos) << r.out;
    }
}

TEST_F(CliTest, AStalledStreamIsReportedWithinTheStallTime) {
    struct Case {
        bool silent;
        const char *verdict;
    } cases[] = {{false, "the scanner answers requests: "},
                 {true, "the scanner stopped answering"}};
    // Four runs, each verdict with each family, and each with a new CLI process, so the output
    // searched below holds nothing from the run before.
    for (const Case &c : cases) {
        for (const bool older : {false, true}) {
            const std::string device = older ? legacyDevice_ : taviDevice_;
            CliProcess cli({QUILLON_CLI, "stream", device});
            // The count must begin with a digit from 1 to 9, so "0 complete" does not satisfy the
            // wait. Scans have to be flowing before the fault is set, or the test would see a
            // stream that never began instead of one that stalled.
            ASSERT_TRUE(cli.waitForPattern(std::regex(" [1-9][0-9]* complete"), kCommandLimit))
                << cli.out() << cli.err();
            // The faults go to both simulators although only one is being streamed, which saves
            // telling the families apart here and when they are lifted below.
            orva20_sim::SimulatorFaults faults;
            faults.stallStream = true;
            faults.silent = c.silent;
            legacy_->setFaults(faults);
            tavi_->faults().stall = true;
            tavi_->faults().silent = c.silent;
            const auto stalled = std::chrono::steady_clock::now();
            // The digit after the point is left open, so a report at 3.0 s is as good as one at
            // 3.9 s.
            const std::string expected = "no scan for 3.";
            ASSERT_TRUE(cli.waitForOutput(expected, kCommandLimit)) << cli.out() << cli.err();
            // Blocks already on their way may arrive after the switch; the report follows the
            // last of them by 3 s, well within this bound even on a loaded machine.
            EXPECT_LT(std::chrono::steady_clock::now() - stalled, seconds(8));
            // Cut from the stall report onwards, so the scanner's address and the verdict must
            // follow it and cannot be matched in earlier output.
            const std::string report = cli.out().substr(cli.out().find(expected));
            EXPECT_NE(report.find(device + "; " + c.verdict), std::string::npos) << report;

            legacy_->setFaults(orva20_sim::SimulatorFaults());
            tavi_->faults().stall = false;
            tavi_->faults().silent = false;
            ASSERT_TRUE(cli.waitForOutput("scans from " + device + " again", kCommandLimit))
                << cli.out();
            // This stream was started without --seconds and has to be ended by SIGINT, which
            // counts as a normal end with exit code 0. The summary is looked for only after
            // finish(), because that call reads both pipes to their end.
            cli.interrupt();
            EXPECT_EQ(cli.finish(kCommandLimit), 0) << cli.err();
            EXPECT_NE(cli.out().find("summary of " + device), std::string::npos);
        }
    }
}

TEST(CliUsageTest, HelpAndUsageErrors) {
    Result r = runCli({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("3  scanner not found or not reachable"), std::string::npos);
    r = runCli({"set", "--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("filters.shadowFilter.strength"), std::string::npos);
    EXPECT_NE(r.out.find("network.peerAddress"), std::string::npos);
    // The first element names its type because the list's element type is deduced from it; the
    // bare braces after it could not supply one. It stands for a call without arguments. Code 2
    // and not 3 shows that the arguments are judged before it matters whether the host can be
    // reached.
    for (std::vector<std::string> args : {std::vector<std::string>{},
                                          {"frobnicate"},
                                          {"get", "tavi://h"},
                                          {"info", "ftp://h"},
                                          {"stream", "tavi://h", "--seconds", "x"}}) {
        r = runCli(args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
    }
}

}  // namespace
