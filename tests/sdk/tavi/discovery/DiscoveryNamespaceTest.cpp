// Discovery end to end with the real DNS-SD stack: inside an isolated network namespace with
// its own dbus-daemon and avahi-daemon (scripts/netns-run --avahi, IPv4 and IPv6 like a
// desktop), a scanner is announced and withdrawn, and the manager must report it Attached and
// then Detached, once each, although Avahi browses it once per protocol; a second link adds no
// device; and after avahi-daemon restarts, scanners are found again without the discovery
// thread spinning while the daemon is gone. Run directly, the test starts itself again under
// scripts/netns-run; it skips where namespaces cannot be made.

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sdk/tavi/discovery/DeviceManager.h"
#include "sdk/tavi/discovery/DnsSdDeviceNotifier.h"
#include "sdk/tavi/transport/NetworkLocation.h"

extern char **environ;

using namespace tavi_sdk;

namespace {

constexpr const char *kInnerVariable = "QUILLON_DISCOVERY_NETNS_INNER";
constexpr const char *kNamespaceAddress = "192.168.10.100";  // q0 in scripts/netns-run
constexpr std::chrono::seconds kDiscoveryLimit(30);

bool insideTestNamespace() {
    struct stat info;
    return std::getenv(kInnerVariable) != nullptr && if_nametoindex("q0") != 0 &&
           stat("/run/avahi-daemon", &info) == 0;
}

// A child process, ended with SIGTERM when it goes out of scope.
class Child {
public:
    explicit Child(const std::vector<std::string> &argv) {
        std::vector<char *> args;
        for (const std::string &arg : argv) {
            args.push_back(const_cast<char *>(arg.c_str()));
        }
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) {
            pid_ = -1;
        }
    }
    ~Child() { terminate(); }
    bool started() const { return pid_ > 0; }
    int terminate() {
        if (pid_ <= 0) {
            return -1;
        }
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
};

struct Seen {
    DeviceEvent event;
    std::string name;
    std::uint32_t address;
    std::uint16_t port;
    std::string model;
    std::chrono::steady_clock::time_point at;
};

class Recorder {
public:
    void operator()(DeviceEvent event, const DeviceInfo &info) {
        Seen seen{event, info.name(), 0, 0, "", std::chrono::steady_clock::now()};
        if (auto *location = dynamic_cast<const NetworkLocation *>(info.location())) {
            seen.address = location->address();
            seen.port = location->port();
        }
        auto model = info.properties().find("model");
        if (model != info.properties().end()) {
            seen.model = model->second;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(seen);
        changed_.notify_all();
    }
    std::size_t count(DeviceEvent event, const std::string &name) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t n = 0;
        for (const Seen &seen : seen_) {
            n += seen.event == event && seen.name == name ? 1 : 0;
        }
        return n;
    }
    // The first event of that kind for `name`, waiting up to the limit.
    bool waitFor(DeviceEvent event, const std::string &name, Seen &out) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kDiscoveryLimit, [&] {
            for (const Seen &seen : seen_) {
                if (seen.event == event && seen.name == name) {
                    out = seen;
                    return true;
                }
            }
            return false;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
};

struct Announcer {
    const char *what;
    std::string instance;
    std::uint16_t port;
    std::string model;
    std::vector<std::string> command;
};

std::vector<Announcer> announcers() {
    std::vector<Announcer> list;
#if defined(TAVI_SIM)
    list.push_back({"simulator",
                    "Bench Scanner One",
                    2111,
                    "TAVI-S1",
                    {TAVI_SIM, "--announce", "--name", "Bench Scanner One", "--bind",
                     kNamespaceAddress, "--port", "2111", "--model", "TAVI-S1"}});
#endif
    // A name with a dot and a space, which the resolved full name carries escaped.
    list.push_back({"avahi-publish",
                    "rack.2 scanner",
                    2112,
                    "TAVI-S2",
                    {"avahi-publish", "-s", "rack.2 scanner", "_tavi._tcp", "2112", "model=TAVI-S2",
                     "serial=42"}});
    return list;
}

// Announces a scanner through avahi-publish, waits until it is attached and withdraws it
// again: every event the browse results before it caused has then been handled.
void settle(Recorder &recorder, const std::string &name) {
    Child child({"avahi-publish", "-s", name, "_tavi._tcp", "2199", "model=TAVI-S9"});
    ASSERT_TRUE(child.started());
    Seen seen;
    ASSERT_TRUE(recorder.waitFor(Attached, name, seen));
    child.terminate();
    ASSERT_TRUE(recorder.waitFor(Detached, name, seen));
}

// Runs a shell command; true when it exits with 0.
bool shell(const std::string &command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Polls `command` (bounded) until it succeeds.
bool eventually(const std::string &command) {
    const auto end = std::chrono::steady_clock::now() + kDiscoveryLimit;
    while (std::chrono::steady_clock::now() < end) {
        if (shell(command)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

void runInsideNamespace() {
    DnsSdDeviceNotifier notifier;  // the product's library name
    DeviceManager manager;
    Recorder recorder;
    ASSERT_TRUE(manager.registerNotifier(&notifier)) << "DNS-SD browse failed";
    manager.registerDeviceEventCallback(
        [&recorder](DeviceEvent event, const DeviceInfo &info) { recorder(event, info); });
    manager.startMonitoring();

    for (const Announcer &announcer : announcers()) {
        SCOPED_TRACE(announcer.what);
        const auto announced = std::chrono::steady_clock::now();
        Child child(announcer.command);
        ASSERT_TRUE(child.started()) << "cannot start " << announcer.command[0];

        Seen attached;
        ASSERT_TRUE(recorder.waitFor(Attached, announcer.instance, attached))
            << "not attached within " << kDiscoveryLimit.count() << " s";
        EXPECT_EQ(attached.address, inet_addr(kNamespaceAddress));
        EXPECT_EQ(attached.port, htons(announcer.port));
        EXPECT_EQ(attached.model, announcer.model);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(attached.at - announced);
        std::cout << announcer.what << ": announced to Attached in " << took.count() << " ms"
                  << std::endl;

        const auto withdrawn = std::chrono::steady_clock::now();
        child.terminate();
        Seen detached;
        ASSERT_TRUE(recorder.waitFor(Detached, announcer.instance, detached))
            << "not detached within " << kDiscoveryLimit.count() << " s";
        EXPECT_EQ(detached.port, htons(announcer.port));
        std::cout << announcer.what << ": withdrawn to Detached in "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(detached.at - withdrawn)
                         .count()
                  << " ms" << std::endl;
    }
    settle(recorder, "settle one");
    for (const Announcer &announcer : announcers()) {
        EXPECT_EQ(recorder.count(Attached, announcer.instance), 1u) << announcer.what;
        EXPECT_EQ(recorder.count(Detached, announcer.instance), 1u) << announcer.what;
    }
    manager.stopMonitoring();
    EXPECT_TRUE(manager.devices().empty());
}

// A scanner seen on a second link of the workstation (same address there) is no new device.
void runSecondLink() {
    DnsSdDeviceNotifier notifier;
    DeviceManager manager;
    Recorder recorder;
    ASSERT_TRUE(manager.registerNotifier(&notifier));
    manager.registerDeviceEventCallback(
        [&recorder](DeviceEvent event, const DeviceInfo &info) { recorder(event, info); });
    manager.startMonitoring();

    const std::string name = "Two Links";
    Child address({"avahi-publish", "-a", "-R", "twolinks.local", "192.168.10.50"});
    Child service({"avahi-publish", "-s", "-H", "twolinks.local", name, "_tavi._tcp", "2113",
                   "model=TAVI-S3"});
    ASSERT_TRUE(address.started() && service.started());
    Seen attached;
    ASSERT_TRUE(recorder.waitFor(Attached, name, attached));
    EXPECT_EQ(attached.address, inet_addr("192.168.10.50"));

    struct SecondLink {
        ~SecondLink() { shell("ip link del q2 2>/dev/null"); }
    } secondLink;
    ASSERT_TRUE(
        shell("ip link add q2 type veth peer name q3 && ip link set q3 up && "
              "ip addr add 192.168.11.100/24 dev q2 && ip link set q2 up"));
    ASSERT_TRUE(eventually(
        "avahi-browse -p -t _tavi._tcp 2>/dev/null | grep -q '^+;q2;IPv4;Two.032Links;'"))
        << "Avahi did not see the scanner on the second link";
    settle(recorder, "settle two");
    EXPECT_EQ(recorder.count(Attached, name), 1u) << "the second link added a device";

    service.terminate();
    Seen detached;
    ASSERT_TRUE(recorder.waitFor(Detached, name, detached));
    settle(recorder, "settle three");
    EXPECT_EQ(recorder.count(Detached, name), 1u);
    manager.stopMonitoring();
    EXPECT_TRUE(manager.devices().empty());
}

// CPU time (user + system, seconds) of this process's thread called `name`, or -1.
double threadCpuSeconds(const std::string &name) {
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks) {
        return -1;
    }
    double seconds = -1;
    while (dirent *entry = readdir(tasks)) {
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(dir + "/comm");
        std::string threadName;
        if (!std::getline(comm, threadName) || threadName != name) {
            continue;
        }
        std::ifstream statFile(dir + "/stat");
        std::string stat;
        std::getline(statFile, stat);
        // Fields after the ")" that ends the name: state is field 3, utime 14, stime 15.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) {
                utime = std::stoull(field);
            } else if (i == 15) {
                stime = std::stoull(field);
            }
        }
        seconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    closedir(tasks);
    return seconds;
}

const std::string kStartAvahi =
    "avahi-daemon --no-drop-root --no-chroot --no-rlimits -f /run/netns-run/avahi-daemon.conf -D";

// avahi-daemon stops and starts again (package upgrade, resume): while it is gone the discovery
// thread must not spin, and once it is back scanners are found again.
void runDaemonRestart() {
    DnsSdDeviceNotifier notifier;
    DeviceManager manager;
    Recorder recorder;
    ASSERT_TRUE(manager.registerNotifier(&notifier));
    manager.registerDeviceEventCallback(
        [&recorder](DeviceEvent event, const DeviceInfo &info) { recorder(event, info); });
    manager.startMonitoring();

    Child before({"avahi-publish", "-s", "Before Restart", "_tavi._tcp", "2114"});
    Seen seen;
    ASSERT_TRUE(recorder.waitFor(Attached, "Before Restart", seen));

    ASSERT_TRUE(shell("avahi-daemon --kill"));
    ASSERT_TRUE(eventually("! avahi-daemon --check")) << "avahi-daemon did not stop";
    // Whatever happens below, the namespace must not keep a daemon of ours alive.
    struct Restarted {
        ~Restarted() { shell("avahi-daemon --check && avahi-daemon --kill"); }
    } restarted;
    const double cpuStart = threadCpuSeconds("tavi-discovery");
    ASSERT_GE(cpuStart, 0) << "no discovery thread";
    const auto wallStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the measuring window, not a sync
    const double cpu = threadCpuSeconds("tavi-discovery") - cpuStart;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::cout << "discovery thread while avahi-daemon is gone: " << cpu << " s CPU in " << wall
              << " s (" << 100.0 * cpu / wall << " %)" << std::endl;
    EXPECT_LT(cpu / wall, 0.25) << "the discovery thread spins while the daemon is gone";

    const auto restartedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(shell(kStartAvahi));
    // avahi-publish ends with its daemon: the scanner announces itself again.
    Child again({"avahi-publish", "-s", "Before Restart", "_tavi._tcp", "2114"});
    Child after({"avahi-publish", "-s", "After Restart", "_tavi._tcp", "2115"});
    ASSERT_TRUE(recorder.waitFor(Attached, "After Restart", seen)) << "not found after restart";
    std::cout
        << "daemon restarted to a new scanner Attached in "
        << std::chrono::duration_cast<std::chrono::milliseconds>(seen.at - restartedAt).count()
        << " ms" << std::endl;
    settle(recorder, "settle four");
    after.terminate();
    again.terminate();
    ASSERT_TRUE(recorder.waitFor(Detached, "Before Restart", seen));
    EXPECT_EQ(recorder.count(Attached, "Before Restart"), 1u) << "listed twice after the restart";
    manager.stopMonitoring();
}

// avahi-daemon starts after the program (a desktop autostarting both at login): discovery
// started without the daemon finds scanners within a few seconds of the daemon coming up.
void runLateDaemon() {
    ASSERT_TRUE(shell("! avahi-daemon --check || avahi-daemon --kill"));
    ASSERT_TRUE(eventually("! avahi-daemon --check")) << "avahi-daemon did not stop";
    // The namespace must not keep a daemon of ours alive.
    struct Started {
        ~Started() { shell("avahi-daemon --check && avahi-daemon --kill"); }
    } started;
    DnsSdDeviceNotifier notifier;
    DeviceManager manager;
    Recorder recorder;
    EXPECT_FALSE(manager.registerNotifier(&notifier)) << "no daemon, yet the browse opened";
    manager.registerDeviceEventCallback(
        [&recorder](DeviceEvent event, const DeviceInfo &info) { recorder(event, info); });
    manager.startMonitoring();

    const auto startedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(shell(kStartAvahi));
    Child scanner({"avahi-publish", "-s", "Late Daemon", "_tavi._tcp", "2116"});
    Seen seen;
    ASSERT_TRUE(recorder.waitFor(Attached, "Late Daemon", seen))
        << "not found after the daemon started late";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(seen.at - startedAt);
    std::cout << "daemon started late to the scanner Attached in " << took.count() << " ms"
              << std::endl;
    EXPECT_LT(took, std::chrono::seconds(10));
    manager.stopMonitoring();
}

TEST(DiscoveryNamespace, AnnouncedScannerIsAttachedAndDetached) {
    if (std::getenv(kInnerVariable)) {
        if (!insideTestNamespace()) {
            GTEST_SKIP() << "not inside scripts/netns-run --avahi";
        }
        {
            SCOPED_TRACE("announce and withdraw");
            runInsideNamespace();
        }
        {
            SCOPED_TRACE("second link");
            runSecondLink();
        }
        {
            SCOPED_TRACE("daemon restart");
            runDaemonRestart();
        }
        {
            SCOPED_TRACE("daemon started late");
            runLateDaemon();
        }
        return;
    }
    // Never announce on the machine's own network: run again inside a fresh namespace.
    const std::string self = "/proc/self/exe";
    char path[4096] = {};
    const ssize_t length = readlink(self.c_str(), path, sizeof path - 1);
    ASSERT_GT(length, 0);
    const std::string command = std::string("env ") + kInnerVariable + "=1 " +
                                QUILLON_SOURCE_DIR "/scripts/netns-run --avahi -- '" + path +
                                "' --gtest_filter=DiscoveryNamespace.*";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "network namespaces are not available here (needs root and unshare)";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the run inside the namespace failed";
}

}  // namespace
