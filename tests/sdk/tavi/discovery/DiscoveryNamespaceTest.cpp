// Discovery end to end with the real DNS-SD stack: inside an isolated network namespace with
// its own dbus-daemon and avahi-daemon (scripts/netns-run --avahi), a scanner is announced and
// withdrawn, and the manager must report it Attached and then Detached. Run directly, the test
// starts itself again under scripts/netns-run; it skips where namespaces cannot be made.

#include <arpa/inet.h>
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
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/tavi/discovery/DeviceManager.h"
#include "sdk/tavi/discovery/NetworkDeviceNotifierWindows.h"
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

void runInsideNamespace() {
    NetworkDeviceNotifierWindows notifier;  // the product's library name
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
    manager.stopMonitoring();
    EXPECT_TRUE(manager.devices().empty());
}

TEST(DiscoveryNamespace, AnnouncedScannerIsAttachedAndDetached) {
    if (std::getenv(kInnerVariable)) {
        if (!insideTestNamespace()) {
            GTEST_SKIP() << "not inside scripts/netns-run --avahi";
        }
        runInsideNamespace();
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
