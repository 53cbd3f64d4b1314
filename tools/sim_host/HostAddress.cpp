/*
 * Finds the network interface that holds an IPv4 address and puts a further address on that same
 * interface. Adding checks the address and mask, turns the mask into a prefix length, looks up the
 * interface through the first function and then runs the `ip` tool as a child process, whose exit
 * code decides the result.
 */
#include "tools/sim_host/HostAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

extern char **environ;

namespace sim_host {
namespace {

int prefixLength(uint32_t mask) {
    int bits = 0;
    while (mask & 0x80000000u) {
        ++bits;
        mask <<= 1;
    }
    return mask == 0 ? bits : -1;  // -1: not a contiguous mask
}

// The pointers in argv point into args, which must stay unchanged until the spawn. Returns the
// exit code, or -1 when the program can't be started or ends by a signal.
int run(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (auto &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace

std::string interfaceWithAddress(const std::string &address) {
    in_addr wanted{};
    if (inet_pton(AF_INET, address.c_str(), &wanted) != 1) {
        return {};
    }
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        return {};
    }
    std::string name;
    for (ifaddrs *i = list; i; i = i->ifa_next) {
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET &&
            reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr == wanted.s_addr) {
            name = i->ifa_name;
            break;
        }
    }
    freeifaddrs(list);
    return name;
}

bool addHostAddress(const std::string &existing, const std::string &address,
                    const std::string &mask, std::string &error) {
    in_addr m{};
    in_addr a{};
    if (inet_pton(AF_INET, address.c_str(), &a) != 1 || inet_pton(AF_INET, mask.c_str(), &m) != 1) {
        error = "not an IPv4 address and mask: " + address + " " + mask;
        return false;
    }
    // The count starts at the top bit, so the mask is needed in host byte order.
    const int prefix = prefixLength(ntohl(m.s_addr));
    if (prefix <= 0) {
        error = "not a usable subnet mask: " + mask;
        return false;
    }
    // Makes a repeated call succeed without running `ip`, which refuses a duplicate address.
    if (!interfaceWithAddress(address).empty()) {
        return true;  // already there
    }
    const std::string device = interfaceWithAddress(existing);
    if (device.empty()) {
        error = "no interface holds " + existing;
        return false;
    }
    const std::string cidr = address + "/" + std::to_string(prefix);
    if (run({"ip", "-4", "addr", "add", cidr, "dev", device}) != 0) {
        error = "`ip -4 addr add " + cidr + " dev " + device + "` failed (root, in a namespace?)";
        return false;
    }
    return true;
}

}  // namespace sim_host
