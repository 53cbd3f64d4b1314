/*
 * Judges a proposed scanner address by its mask and by the networks of this computer. Addresses
 * are converted to host order on entry, so the first octet is the top byte and masks can be tested
 * with shifts. checkNewAddress() goes from malformed input to addresses no host can have and then
 * to reachability, and the first problem found is the one reported.
 */
#include "cli/NewAddressCheck.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "core/Ipv4Text.h"

namespace {

bool parseQuad(const std::string &text, uint32_t &number) {
    uint32_t address = 0;
    if (!parseDottedQuad(text, address)) {
        return false;
    }
    number = hostOrder(address);
    return true;
}

}  // namespace

int prefixLength(uint32_t mask) {
    int bits = 0;
    while (bits < 32 && (mask & (0x80000000u >> bits))) {
        ++bits;
    }
    // Shifting a 32-bit value by 32 is undefined, so a zero mask is handled apart.
    const uint32_t contiguous = bits == 0 ? 0 : ~0u << (32 - bits);
    return mask == contiguous ? bits : -1;
}

std::string describeNetwork(const HostNetwork &network) {
    const int prefix = prefixLength(network.mask);
    return dottedHostOrder(network.address) + "/" +
           (prefix < 0 ? dottedHostOrder(network.mask) : std::to_string(prefix)) + " (" +
           network.interface + ")";
}

std::string dottedHostOrder(uint32_t hostOrder) {
    return std::to_string(hostOrder >> 24) + "." + std::to_string((hostOrder >> 16) & 255) + "." +
           std::to_string((hostOrder >> 8) & 255) + "." + std::to_string(hostOrder & 255);
}

std::vector<HostNetwork> hostNetworks() {
    std::vector<HostNetwork> networks;
    ifaddrs *list = nullptr;
    // On failure the list is empty, and checkNewAddress() then finds every address outside it.
    if (getifaddrs(&list) != 0) {
        return networks;
    }
    for (ifaddrs *i = list; i; i = i->ifa_next) {
        // An interface may come without an address, so the pointer is tested before its family is
        // read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask ||
            !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) {
            continue;
        }
        HostNetwork n;
        n.interface = i->ifa_name;
        n.address = hostOrder(reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr);
        n.mask = hostOrder(reinterpret_cast<sockaddr_in *>(i->ifa_netmask)->sin_addr.s_addr);
        networks.push_back(n);
    }
    freeifaddrs(list);
    return networks;
}

NewAddressCheck checkNewAddress(const std::string &addressText, const std::string &maskText,
                                const std::vector<HostNetwork> &networks) {
    NewAddressCheck c;
    // Returns a copy of the result with whatever was parsed so far. A malformed result cannot be
    // forced; the others leave that to the caller.
    auto refuse = [&c](bool malformed, const std::string &problem) {
        c.malformed = malformed;
        c.problem = problem;
        return c;
    };
    if (!parseQuad(addressText, c.address)) {
        return refuse(true, "\"" + addressText + "\" is not an IPv4 address (a.b.c.d)");
    }
    if (!parseQuad(maskText, c.mask)) {
        return refuse(true, "\"" + maskText + "\" is not a subnet mask (e.g. 255.255.255.0)");
    }
    const int prefix = prefixLength(c.mask);
    // This also catches the -1 of a mask with gaps. /31 and /32 leave no address besides the
    // network and broadcast ones.
    if (prefix < 1 || prefix > 30) {
        return refuse(true, maskText + " is not a usable subnet mask (contiguous, /1 to /30)");
    }
    const std::string cidr = dottedHostOrder(c.address & c.mask) + "/" + std::to_string(prefix);
    // A top half-byte of 14 covers 224 to 239 (multicast), and 15 covers 240 to 255.
    if ((c.address >> 24) == 0 || (c.address >> 24) == 127 || (c.address >> 28) == 14 ||
        (c.address >> 28) == 15) {
        return refuse(true, addressText +
                                " cannot be a scanner's address (reserved, loopback "
                                "or multicast)");
    }
    if ((c.address & ~c.mask) == 0) {
        return refuse(false, addressText + " is the network address of " + cidr +
                                 ", not an address a scanner can have");
    }
    if ((c.address | c.mask) == 0xFFFFFFFFu) {
        return refuse(false, addressText + " is the broadcast address of " + cidr +
                                 ", not an address a scanner can have");
    }
    std::string ours;
    for (const HostNetwork &n : networks) {
        // Tested before contains(), which this computer's own address would pass as well.
        if (n.address == c.address) {
            return refuse(false,
                          addressText + " is this computer's own address (" + n.interface + ")");
        }
        // Uses the interface's mask, not the proposed one, since that decides what this computer
        // reaches directly.
        if (n.contains(c.address)) {
            return c;
        }
        ours += (ours.empty() ? "" : ", ") + dottedHostOrder(n.address & n.mask) + "/" +
                std::to_string(prefixLength(n.mask)) + " on " + n.interface;
    }
    return refuse(false, addressText + " lies outside every IPv4 network of this computer (" +
                             (ours.empty() ? std::string("none") : ours) +
                             "): this computer would lose contact with the scanner");
}
