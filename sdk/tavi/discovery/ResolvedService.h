#pragma once

#include <cstdint>
#include <string>

#include "sdk/tavi/discovery/DnsSdApi.h"

namespace tavi_sdk {

// A resolved service that waits for the address of its host.
struct ResolvedService {
    std::string instance;                // the browsed instance name
    std::uint32_t interfaceIndex = 0;    // the interface it was browsed on
    std::uint32_t addressInterface = 0;  // the interface its address is asked on
    std::string name;                    // instance name, unescaped
    std::string hostTarget;              // host name the address query asks for
    std::uint16_t port = 0;              // network byte order
    std::string txt;                     // raw TXT record bytes
    dnssd::Ref addressQuery = nullptr;   // the address query made for this record
    bool again = false;                  // a look-up asked again (see lookUpAgain)
};

}  // namespace tavi_sdk
