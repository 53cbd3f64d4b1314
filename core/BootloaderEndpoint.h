#pragma once

#include <cstdint>
#include <string>

// Where a newer-family scanner's bootloader answers once the running firmware has sent it
// there, and how long one connection attempt may take. The bootloader always comes up at the
// same fixed endpoint; tests point the update at a simulator instead.
struct BootloaderEndpoint {
    static constexpr const char *kAddress = "192.168.10.161";
    static constexpr std::uint16_t kPort = 2105;
    static constexpr int kConnectTimeoutMs = 1000;

    std::string address = kAddress;            // dotted IPv4
    std::uint16_t port = kPort;                // host order
    int connectTimeoutMs = kConnectTimeoutMs;  // per attempt
};
