#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "foxglove/Channel.h"
#include "foxglove/ListenAddress.h"

namespace foxglove {

// A live-view server: the Foxglove WebSocket protocol (subprotocols "foxglove.sdk.v1" and
// "foxglove.websocket.v1"), read-only, on libwebsockets, and on the same port over plain HTTP
// GET / the built-in page that draws the scans. Channels are advertised and withdrawn by the
// program as its outputs come and go; each message goes to every client subscribed to its
// channel. A slow client keeps only the newest message per subscription while its socket is
// busy, within a byte limit, and is closed when it has not taken anything for the stall
// time-out; it never delays the caller or the other clients.
//
// One thread of its own owns every socket; the calls below are safe from any thread and never
// block on the network.
class WebSocketServer {
public:
    struct Options {
        ListenAddress listen;  // port 0: any free port (see port())
        std::string name = "Quillon";
        std::map<std::string, std::string> metadata;  // serverInfo's metadata
        size_t clientByteLimit = 8 * 1024 * 1024;     // held for one client beyond its socket
        std::chrono::milliseconds stallTimeout{10000};
        // The kernel's send buffer of each client socket, small so that a slow link holds a
        // fraction of a second of scans, not many seconds of stale ones.
        int socketSendBuffer = 256 * 1024;
        size_t maxClients = 64;
        // One line per client connected or closed (with why); may come from the server thread,
        // never while the server holds its lock (so it may take its time or call the server).
        std::function<void(const std::string &line)> onEvent;
    };

    struct Stats {
        size_t clients = 0;
        uint64_t messagesSent = 0;
        uint64_t messagesDropped = 0;
    };

    // Listens at once; throws std::runtime_error when it cannot.
    explicit WebSocketServer(Options options);
    ~WebSocketServer();
    WebSocketServer(const WebSocketServer &) = delete;
    WebSocketServer &operator=(const WebSocketServer &) = delete;

    uint16_t port() const;

    // A new channel, advertised to every client now and later; ids are never reused.
    ChannelId advertise(const Channel &channel);
    // Withdraws a channel: clients are told, their subscriptions to it end.
    void unadvertise(ChannelId channel);
    // Whether any client subscribes to the channel (so the caller can skip encoding).
    bool subscribed(ChannelId channel) const;
    // A message on a channel, for every subscribed client (and kept for later subscribers on
    // a latched channel); receiveTimeNs is when it was received (nanoseconds since 1970).
    void send(ChannelId channel, uint64_t receiveTimeNs, Payload payload);

    Stats stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace foxglove
