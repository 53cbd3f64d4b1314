#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foxglove/Channel.h"

// The Foxglove WebSocket protocol's messages as this read-only server speaks them: JSON text
// for the server's announcements and the client's requests, and the binary message data
// header (opcode 0x01, subscription id, receive time, all little-endian). Pure functions.
namespace foxglove {

// The WebSocket subprotocols accepted, in the order a client's offer is matched against.
extern const char *const kSubprotocolSdk;        // "foxglove.sdk.v1"
extern const char *const kSubprotocolWebsocket;  // "foxglove.websocket.v1"

enum class StatusLevel { Info = 0, Warning = 1, Error = 2 };

std::string serverInfoJson(const std::string &name, const std::string &sessionId,
                           const std::map<std::string, std::string> &metadata);
std::string advertiseJson(const std::vector<std::pair<ChannelId, Channel>> &channels);
std::string unadvertiseJson(const std::vector<ChannelId> &channels);
std::string statusJson(StatusLevel level, const std::string &message);

constexpr size_t kMessageDataHeaderSize = 13;
std::array<uint8_t, kMessageDataHeaderSize> messageDataHeader(uint32_t subscription,
                                                              uint64_t receiveTimeNs);

// What a client asked for in one text message.
struct ClientRequest {
    enum class Kind {
        Subscribe,    // subscriptions: (subscription id, channel id)
        Unsubscribe,  // subscriptionIds
        Unsupported,  // a valid operation this server does not offer (op names it)
        Invalid,      // not a message of the protocol (error says why)
    };
    Kind kind = Kind::Invalid;
    std::string op;
    std::vector<std::pair<uint32_t, ChannelId>> subscriptions;
    std::vector<uint32_t> subscriptionIds;
    std::string error;
};

ClientRequest parseClientRequest(const std::string &text);

}  // namespace foxglove
