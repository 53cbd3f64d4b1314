// set-ip refuses what would lose the scanner before it writes anything: the checks against
// this computer's networks, and quillon-cli against a simulator whose request log stays free
// of writes.

#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/NewAddressCheck.h"
#include "tools/tavi_sim/Simulator.h"

// POSIX leaves this declaration to the program; it is passed on so that the child inherits the
// test's environment.
extern char **environ;

namespace {

TEST(SetIpCheck, RefusesWhatWouldLoseTheScanner) {
    // Addresses and masks are integers with the first octet in the top byte: 0xC0 is 192, 0xA8 is
    // 168, 0x0A is 10 and 0x64 is 100. The two prefix lengths differ, so the mask matters.
    const std::vector<HostNetwork> networks = {{"q0", 0xC0A80A64, 0xFFFFFF00},  // 192.168.10.100/24
                                               {"eth1", 0x0A000005, 0xFFFF0000}};  // 10.0.0.5/16
    const struct {
        const char *address;
        const char *mask;
        bool malformed;
        const char *says;  // empty: accepted
    } cases[] = {
        {"192.168.10.42", "255.255.255.0", false, ""},
        {"10.0.200.1", "255.255.0.0", false, ""},
        {"192.168.10.300", "255.255.255.0", true, "is not an IPv4 address"},
        {"192.168.10.42", "255.0.255.0", true, "not a usable subnet mask"},
        {"192.168.10.42", "255.255.255.255", true, "not a usable subnet mask"},
        {"127.0.0.2", "255.0.0.0", true, "cannot be a scanner's address"},
        {"224.0.0.251", "255.255.255.0", true, "cannot be a scanner's address"},
        {"192.168.10.0", "255.255.255.0", false, "is the network address of 192.168.10.0/24"},
        {"192.168.10.255", "255.255.255.0", false, "is the broadcast address of 192.168.10.0/24"},
        {"192.168.10.100", "255.255.255.0", false, "is this computer's own address (q0)"},
        {"192.168.20.5", "255.255.255.0", false,
         "lies outside every IPv4 network of this computer (192.168.10.0/24 on q0, 10.0.0.0/16 on "
         "eth1): this computer would lose contact"},
    };
    for (const auto &c : cases) {
        // The networks are passed in, so the result does not depend on the machine that runs the
        // test.
        const NewAddressCheck check = checkNewAddress(c.address, c.mask, networks);
        EXPECT_EQ(check.malformed, c.malformed) << c.address << " " << c.mask;
        // Acceptance needs its own exact comparison: searching for an empty string succeeds in any
        // text, so find() would pass even with a problem reported.
        if (*c.says == '\0') {
            EXPECT_EQ(check.problem, "") << c.address;
        } else {
            EXPECT_NE(check.problem.find(c.says), std::string::npos)
                << c.address << " " << c.mask << ": " << check.problem;
        }
    }
}

// Runs the command line tool to its end and returns its exit code, with its standard error in
// `err`. Returns -1 and leaves `err` alone if it could not be started or was ended by a signal.
int runCli(const std::vector<std::string> &args, std::string &err) {
    std::vector<std::string> all{QUILLON_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // By reference, because argv points into the strings held by `all`; pointers into copies would
    // dangle. `all` must not change until the spawn is done.
    for (auto &a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const std::string errFile = ::testing::TempDir() + "quillon_set_ip_stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // A file needs no reading while the child runs, unlike a pipe, which could fill up and block
    // it. Each call uses the same name, so O_TRUNC removes the previous call's text.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int status = 0;
    const int rc = posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The order matters: after a failed spawn there is no child to wait for, and the status means
    // something only once waitpid has filled it in.
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    std::ifstream in(errFile);
    std::stringstream text;
    text << in.rdbuf();
    err = text.str();
    return WEXITSTATUS(status);
}

TEST(SetIpCommand, InvalidInputIsRefusedBeforeAnythingIsWritten) {
    tavi_sim::SimOptions options;
    options.port = 0;
    options.bootloaderPort = 0;
    tavi_sim::Simulator simulator(options);
    simulator.start();
    // The port is known only after start(), since 0 was asked for.
    const std::string device = "tavi://127.0.0.1:" + std::to_string(simulator.port());
    // 203.0.113.0/24 is reserved for documentation: no computer running this has it.
    const struct {
        const char *address;
        const char *mask;
        const char *says;
    } cases[] = {
        {"203.0.113.400", "255.255.255.0", "is not an IPv4 address"},
        {"203.0.113.7", "255.255.0.255", "not a usable subnet mask"},
        {"203.0.113.0", "255.255.255.0", "is the network address"},
        {"203.0.113.255", "255.255.255.0", "is the broadcast address"},
        {"203.0.113.7", "255.255.255.0", "this computer would lose contact with the scanner"},
    };
    for (const auto &c : cases) {
        std::string err;
        EXPECT_EQ(runCli({"set-ip", device, c.address, c.mask, "--yes"}, err), 2) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        // The first line break must also be the last character. Empty output would pass this
        // comparison, as both sides become npos, but the search above already demands text.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    }
    // Read after all the runs, so one pass covers every case. rfind with position 0 matches only
    // at the start of a line, which leaves other requests free to appear in the log.
    for (const std::string &line : simulator.requestLog()) {
        EXPECT_EQ(line.rfind("settings/set", 0), std::string::npos) << line;
        EXPECT_EQ(line.rfind("settings/persist", 0), std::string::npos) << line;
        EXPECT_EQ(line.rfind("device/reboot", 0), std::string::npos) << line;
    }
}

}  // namespace
