#pragma once

#include <cstdint>

namespace orva20_sdk {

// UDP port of the device that every request and the discovery broadcast go to.
constexpr std::uint16_t kDeviceCommandPort = 8200;
// Default time limit of LAN operations called with 0.
constexpr std::uint32_t kLanDefaultTimeoutMs = 3000;
// The one resend of a LAN request happens after this long without an answer.
constexpr std::uint32_t kLanRetransmitMs = 300;
// Default time limit of USB operations called with 0.
constexpr std::uint32_t kUsbDefaultTimeoutMs = 200;

constexpr std::uint16_t kUsbVendorId = 0x16D0;
constexpr std::uint16_t kUsbProductId = 0x0DB7;
constexpr int kUsbInterface = 0;
constexpr int kUsbFallbackConfiguration = 1;
constexpr unsigned char kUsbRequestEndpoint = 0x02;
constexpr unsigned char kUsbResponseEndpoint = 0x82;
constexpr unsigned char kUsbScanEndpoint = 0x81;

}  // namespace orva20_sdk
