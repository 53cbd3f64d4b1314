/*
 * Decides whether a scanner can be given a certain address and mask without being lost to this
 * computer. The checks run from syntax to reachability and the first one that fails supplies the
 * problem text. Failures marked malformed cannot be forced; the others can be judged by the
 * caller.
 */
#include "cli/NewAddressCheck.h"

#include "core/Ipv4Text.h"

namespace {

// Converts to host order, so that the first number of a.b.c.d sits in the top 8 bits and the
// shifts and masks below work on any machine.
bool parseQuad(const std::string &text, uint32_t &number) {
    uint32_t address = 0;
    if (!parseDottedQuad(text, address)) {
        return false;
    }
    number = hostOrder(address);
    return true;
}

}  // namespace

NewAddressCheck checkNewAddress(const std::string &addressText, const std::string &maskText,
                                const std::vector<HostNetwork> &networks) {
    NewAddressCheck c;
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
    // A /30 still has two addresses between network and broadcast; a /31 has none.
    if (prefix < 1 || prefix > 30) {
        return refuse(true, maskText + " is not a usable subnet mask (contiguous, /1 to /30)");
    }
    const std::string cidr = dottedHostOrder(c.address & c.mask) + "/" + std::to_string(prefix);
    // The top four bits equal 14 for 224 to 239 and 15 for 240 to 255.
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
        if (n.address == c.address) {
            return refuse(false,
                          addressText + " is this computer's own address (" + n.interface + ")");
        }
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
