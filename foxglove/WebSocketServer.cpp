/*
 * Runs a Foxglove WebSocket server, and serves its page over plain HTTP, on one libwebsockets
 * thread. Other threads call advertise, unadvertise and send, which put items into the clients'
 * queues under one mutex and then wake that thread. The wake-up arrives in onCancelled, which
 * writes one item per waiting client through writeNext; the rest follows in writeable callbacks.
 * What clients ask for is handled on the server thread as well, and changes the same maps under
 * the same mutex. A timer, armed only while some client is behind, closes stalled clients and
 * reports drops. The destructor joins the thread before it destroys the context.
 */
#include "foxglove/WebSocketServer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>
#endif

#include <libwebsockets.h>

#include "foxglove/ClientQueue.h"
#include "foxglove/LivePage.h"
#include "foxglove/ProtocolMessages.h"

namespace foxglove {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxRequestBytes = 64 * 1024;  // a client's text message; ours are tiny
constexpr size_t kPageChunk = 16 * 1024;
// How often a client that is behind (something waits for it, or drops are not yet reported) is
// looked at. A client that keeps up needs no looking at, so no timer runs for it: the library
// wakes up to a millisecond early for a timer and then polls without waiting until it is due.
constexpr auto kHousekeeping = std::chrono::milliseconds(500);
// Counted per client from its last report; the first drops are reported without this wait.
constexpr auto kDropReportInterval = std::chrono::seconds(10);
// The most one send() is offered: a whole scan, so that it leaves in one system call instead of
// the library's default 4 KiB pieces, each another trip round the event loop (and the rest
// copied aside meanwhile).
constexpr size_t kMaxSend = 1024 * 1024;

// libwebsockets logs process-wide; its errors go to the server that is being set up or runs.
std::mutex g_logMutex;
// Holds the latest error only: each new one overwrites the one before, and takeLibraryError
// empties it.
std::string g_lastLibraryError;

void onLibraryLog(int level, const char *line) {
    if ((level & LLL_ERR) == 0 || line == nullptr) {
        return;
    }
    // The library ends its lines with a newline, which would break the exception text this ends up
    // in, so trailing newlines and spaces are cut.
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_lastLibraryError = text;
}

// Reads and clears in one locked step, so an error is handed out once and cannot be blamed on a
// server set up later.
std::string takeLibraryError() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::string text;
    text.swap(g_lastLibraryError);
    return text;
}

// "ADDRESS:PORT" of a connected socket's peer, for the log.
std::string peerOf(lws_sockfd_type fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    char host[NI_MAXHOST] = "?";
    char port[NI_MAXSERV] = "?";
    // Both lookups are numeric, so no name server can hold up the server thread. If the peer is
    // already gone, the result stays "?:?".
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        getnameinfo(reinterpret_cast<sockaddr *>(&address), length, host, sizeof host, port,
                    sizeof port, NI_NUMERICHOST | NI_NUMERICSERV);
    }
    const bool v6 = address.ss_family == AF_INET6;
    return (v6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + port;
}

// Per connection, zeroed by libwebsockets: the client once it speaks the protocol, or where
// the page's transfer stands.
struct Session {
    // Does not own the client: the server's clients map does. Null for a page request, a refused
    // connection and after the close.
    void *client;
    size_t pageOffset;
};

}  // namespace

// The state behind the public class. It lives on the heap at a fixed address, which matters
// because the library's context, the timer and the server thread all keep pointers into it.
struct WebSocketServer::Impl {
    // One connected WebSocket. Created in onEstablished and released in onClosed, both on the
    // server thread, so a pointer to it stays valid there even while the mutex is not held.
    struct Client {
        Client(lws *w, size_t byteLimit) : wsi(w), queue(byteLimit) {}
        lws *wsi;
        std::string peer;
        std::string subprotocol;
        // Guarded by the server's mutex:
        ClientQueue queue;
        std::map<uint32_t, ChannelId> subscriptions;  // subscription id -> channel
        // Tells the next onCancelled pass that this client has something new. onEstablished and
        // onHousekeeping clear it again after queueing, because they ask for a writeable callback
        // themselves.
        bool wantWrite = false;
        bool overflowed = false;  // a protocol text did not fit: close it
        // When the queue last went from empty to filled, or when an item was last taken from it,
        // whichever is later. The stall time-out is measured from here.
        Clock::time_point waitingSince;
        uint64_t sent = 0;
        // The value of queue.dropped() at the last report; the difference between the two is what
        // the client has not been told yet.
        uint64_t droppedReported = 0;
        Clock::time_point lastDropReport;
        // The server thread's alone:
        std::string request;
        bool requestBinary = false;
        bool requestTooLong = false;
        // Kept between writes so that its memory is reused once it has grown to the largest
        // message.
        std::vector<unsigned char> frame;
        bool closing = false;  // stalled or failed: being killed, nothing more is written
    };

    // The housekeeping timer; the library hands the callback this, which leads back to the server.
    struct Housekeeping {
        lws_sorted_usec_list_t sul;
        Impl *self;
    };

    struct ChannelState {
        Channel channel;
        // Counts the subscriptions to this channel over all clients. A client can hold one per
        // channel at most, so it is also the number of clients; at zero, send() skips the client
        // loop.
        size_t subscribers = 0;
        // A latched channel's last message, for each new subscriber.
        uint64_t lastReceiveTimeNs = 0;
        // Empty until a latched channel has sent something, and for a channel that is not latched.
        Payload last;
    };

    Options options;
    // The library keeps a pointer to this array, so it must neither change nor move while the
    // context exists.
    std::vector<lws_protocols> protocols;
    lws_context *context = nullptr;
    std::thread thread;
    // Set by the destructor, read by the server thread between two service rounds.
    std::atomic<bool> stopping{false};
    // A wake-up is on its way to the server thread: messages sent before it runs need no other.
    std::atomic<bool> wakePending{false};
    std::string sessionId;
    uint16_t port = 0;
    Housekeeping housekeeping{};
    bool housekeepingArmed = false;  // the server thread's alone

    // Guards the maps, the id counter, the totals below and the marked fields of each client. It
    // is not recursive: onRequest, writeNext and onClosed lock it themselves and must be called
    // without it, while queueText and behind expect it to be held.
    mutable std::mutex mutex;
    std::map<ChannelId, ChannelState> channels;
    ChannelId nextChannel = 1;
    std::map<lws *, std::unique_ptr<Client>> clients;
    // Totals of clients that have gone, so that stats() does not fall back when one disconnects.
    uint64_t sentByClosed = 0;
    uint64_t droppedByClosed = 0;

    static int callback(lws *wsi, lws_callback_reasons reason, void *user, void *in, size_t len);

    // Never under the lock: the callback may take its time (it writes to stderr) or call back.
    void event(const std::string &line) const {
        if (options.onEvent) {
            options.onEvent(line);
        }
    }

    // Under the lock: a protocol text for one client.
    void queueText(Client &client, std::string text) {
        // Only an empty queue starts the stall clock. Were it restarted for each new text, a
        // client that reads nothing could put off its time-out as long as texts keep coming.
        if (client.queue.empty()) {
            client.waitingSince = Clock::now();
        }
        // A text cannot be left out the way an old message can: a client that missed an
        // advertisement would have a wrong list of channels. So a text that does not fit marks the
        // client for closing.
        if (!client.queue.pushText(std::move(text))) {
            client.overflowed = true;
        }
        client.wantWrite = true;
    }

    // Callable from other threads. Call it after the items are queued: the server thread clears
    // the flag before it looks, so an item is seen either by the pass under way or by the one
    // requested here. Ten sends before the thread gets to run cost one lws_cancel_service.
    void wake() {
        if (context != nullptr && !wakePending.exchange(true)) {
            lws_cancel_service(context);
        }
    }

    int onHttp(lws *wsi, Session &session, const char *uri);
    int onHttpWriteable(lws *wsi, Session &session);
    int onEstablished(lws *wsi, Session &session);
    void onReceive(lws *wsi, Client &client, const void *in, size_t len);
    void onRequest(Client &client);
    int writeNext(lws *wsi, Client &client);
    bool behind(const Client &client) const;
    void armHousekeeping();
    static void onHousekeeping(lws_sorted_usec_list_t *sul);
    void onClosed(Client &client);
    void onCancelled();
};

// The one entry point for all protocols, called on the server thread while it runs. A negative or
// nonzero result for a connection makes the library close it, which is how the handlers below end
// a client.
int WebSocketServer::Impl::callback(lws *wsi, lws_callback_reasons reason, void *user, void *in,
                                    size_t len) {
    lws_context *context = lws_get_context(wsi);
    auto *self = context ? static_cast<Impl *>(lws_context_user(context)) : nullptr;
    auto *session = static_cast<Session *>(user);
    if (self == nullptr) {
        return lws_callback_http_dummy(wsi, reason, user, in, len);
    }
    // Some callbacks concern no connection and bring no session, and a session has no client
    // before onEstablished has accepted it.
    auto *client = session ? static_cast<Client *>(session->client) : nullptr;
    switch (reason) {
        case LWS_CALLBACK_HTTP:
            return self->onHttp(wsi, *session, static_cast<const char *>(in));
        case LWS_CALLBACK_HTTP_WRITEABLE:
            return self->onHttpWriteable(wsi, *session);
        case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
            // A WebSocket without one of the protocol's subprotocols lands on the HTTP entry;
            // it is refused in the handshake.
            return in == nullptr || lws_get_protocol(wsi) == &self->protocols[0] ? 1 : 0;
        case LWS_CALLBACK_ESTABLISHED:
            return self->onEstablished(wsi, *session);
        case LWS_CALLBACK_RECEIVE:
            if (client != nullptr) {
                self->onReceive(wsi, *client, in, len);
            }
            return 0;
        case LWS_CALLBACK_SERVER_WRITEABLE:
            // A client that is being killed gets no further writes; it only waits for its CLOSED
            // callback.
            return client != nullptr && !client->closing ? self->writeNext(wsi, *client) : 0;
        case LWS_CALLBACK_CLOSED:
            if (client != nullptr) {
                // Cleared first, because onClosed destroys the client and the session would
                // otherwise keep a dangling pointer.
                session->client = nullptr;
                self->onClosed(*client);
            }
            return 0;
        case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
            self->onCancelled();
            return 0;
        default:
            break;
    }
    return lws_callback_http_dummy(wsi, reason, user, in, len);
}

int WebSocketServer::Impl::onHttp(lws *wsi, Session &session, const char *uri) {
    // The path is stored under this token for GET only. Any other method is answered with 405,
    // even for an unknown path; a GET for an unknown path gets 404.
    const bool get = lws_hdr_total_length(wsi, WSI_TOKEN_GET_URI) > 0;
    const bool page =
        uri != nullptr && (std::strcmp(uri, "/") == 0 || std::strcmp(uri, "/index.html") == 0);
    if (!get || !page) {
        if (lws_return_http_status(
                wsi, get ? HTTP_STATUS_NOT_FOUND : HTTP_STATUS_METHOD_NOT_ALLOWED, nullptr) != 0) {
            return -1;
        }
        return lws_http_transaction_completed(wsi) != 0 ? -1 : 0;
    }
    unsigned char buffer[LWS_PRE + 1024];
    // The library needs LWS_PRE writable bytes in front of what it sends. Each header call below
    // appends at p and moves it on, so the calls can be chained and the first failure ends the
    // request.
    unsigned char *start = buffer + LWS_PRE;
    unsigned char *p = start;
    unsigned char *end = buffer + sizeof buffer - 1;
    static const char kNoCache[] = "no-cache";
    static const char kNoSniff[] = "nosniff";
    if (lws_add_http_common_headers(wsi, HTTP_STATUS_OK, "text/html; charset=utf-8", kLivePageSize,
                                    &p, end) != 0 ||
        lws_add_http_header_by_token(wsi, WSI_TOKEN_HTTP_CACHE_CONTROL,
                                     reinterpret_cast<const unsigned char *>(kNoCache),
                                     sizeof kNoCache - 1, &p, end) != 0 ||
        lws_add_http_header_by_name(
            wsi, reinterpret_cast<const unsigned char *>("x-content-type-options:"),
            reinterpret_cast<const unsigned char *>(kNoSniff), sizeof kNoSniff - 1, &p, end) != 0 ||
        lws_finalize_write_http_header(wsi, start, &p, end) != 0) {
        return 1;
    }
    // A kept-alive connection can ask for the page again, and must then start at the first byte.
    // The body itself is sent from onHttpWriteable.
    session.pageOffset = 0;
    lws_callback_on_writable(wsi);
    return 0;
}

int WebSocketServer::Impl::onHttpWriteable(lws *wsi, Session &session) {
    // A writeable callback after the last piece has nothing left to send.
    if (session.pageOffset >= kLivePageSize) {
        return 0;
    }
    std::vector<unsigned char> chunk(LWS_PRE + kPageChunk);
    // Sends one piece per callback, so a slow reader does not hold up the other connections. A
    // page of 40000 bytes would go out as 16384, 16384 and 7232 bytes.
    const size_t n = std::min(kPageChunk, kLivePageSize - session.pageOffset);
    std::memcpy(chunk.data() + LWS_PRE, kLivePage + session.pageOffset, n);
    session.pageOffset += n;
    const bool last = session.pageOffset >= kLivePageSize;
    // The final flag ends the response body; with the plain one on the last piece the library
    // would expect more.
    if (lws_write(wsi, chunk.data() + LWS_PRE, n, last ? LWS_WRITE_HTTP_FINAL : LWS_WRITE_HTTP) !=
        static_cast<int>(n)) {
        return 1;
    }
    if (last) {
        return lws_http_transaction_completed(wsi) != 0 ? -1 : 0;
    }
    lws_callback_on_writable(wsi);
    return 0;
}

// Admits or refuses a client after the handshake. Refusals leave session.client null, so the
// CLOSED callback that follows does no bookkeeping for them.
int WebSocketServer::Impl::onEstablished(lws *wsi, Session &session) {
    const lws_protocols *protocol = lws_get_protocol(wsi);
    if (protocol == &protocols[0]) {
        return -1;  // no Foxglove subprotocol (should the handshake filter have let it pass)
    }
    const std::string peer = peerOf(lws_get_socket_fd(wsi));
    auto client = std::make_unique<Client>(wsi, options.clientByteLimit);
    client->peer = peer;
    client->subprotocol = protocol && protocol->name ? protocol->name : "";
    size_t refusedAt = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Only this thread adds clients, so the number cannot grow between this block and the one
        // that inserts the client.
        refusedAt = clients.size() >= options.maxClients ? clients.size() : 0;
    }
    if (refusedAt > 0) {
        static const char kFull[] = "too many clients";
        lws_close_reason(wsi, LWS_CLOSE_STATUS_POLICY_VIOLATION,
                         reinterpret_cast<unsigned char *>(const_cast<char *>(kFull)),
                         sizeof kFull - 1);
        event(client->peer + " refused: already " + std::to_string(refusedAt) + " clients");
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The server info has to come first, then the channel list. List and insertion into the
        // map share one lock: a channel advertised by another thread at this moment is either in
        // the list or queued by advertise() afterwards, never missed and never sent twice.
        queueText(*client, serverInfoJson(options.name, sessionId, options.metadata));
        std::vector<std::pair<ChannelId, Channel>> list;
        for (const auto &entry : channels) {
            list.emplace_back(entry.first, entry.second.channel);
        }
        queueText(*client, advertiseJson(list));
        // The explicit request for a writeable callback below takes care of both texts, so no
        // wake-up pass needs to.
        client->wantWrite = false;
        session.client = client.get();
        clients[wsi] = std::move(client);
    }
    const lws_sockfd_type fd = lws_get_socket_fd(wsi);
    // Zero or less leaves the system's own buffer size in place.
    if (options.socketSendBuffer > 0) {
        const int size = options.socketSendBuffer;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char *>(&size), sizeof size);
    }
    lws_callback_on_writable(wsi);
    event(peer + " connected (" + (protocol && protocol->name ? protocol->name : "?") + ")");
    return 0;
}

// Collects a message that may arrive in several pieces, and hands it on when the last one is in.
void WebSocketServer::Impl::onReceive(lws *wsi, Client &client, const void *in, size_t len) {
    if (lws_is_first_fragment(wsi)) {
        client.request.clear();
        client.requestBinary = lws_frame_is_binary(wsi) != 0;
        client.requestTooLong = false;
    }
    // The buffer stays within 64 KiB: with 60000 bytes held, a piece of 6000 would make 66000,
    // over 65536, and is not added. The flag lasts until the next message starts, so even if a
    // later, smaller piece still fits, the damaged text is never parsed.
    if (client.request.size() + len > kMaxRequestBytes) {
        client.requestTooLong = true;
    } else if (len > 0) {
        client.request.append(static_cast<const char *>(in), len);
    }
    // Both tests are needed: the last frame of a message can itself be delivered in parts.
    if (lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0) {
        onRequest(client);
        client.request.clear();
        // Sends whatever onRequest queued, an error or a latched message. If it queued nothing,
        // writeNext finds the queue empty and returns.
        lws_callback_on_writable(wsi);
    }
}

// Acts on one complete message. Problems are answered with a status text and do not end the
// connection.
void WebSocketServer::Impl::onRequest(Client &client) {
    std::lock_guard<std::mutex> lock(mutex);
    if (client.requestTooLong) {
        queueText(client,
                  statusJson(StatusLevel::Error, "a request longer than 64 KiB was ignored"));
        return;
    }
    if (client.requestBinary) {
        queueText(client, statusJson(StatusLevel::Error,
                                     "binary messages (client publishing, service calls) are not "
                                     "accepted: this server is read-only"));
        return;
    }
    const ClientRequest request = parseClientRequest(client.request);
    switch (request.kind) {
        case ClientRequest::Kind::Invalid:
            queueText(client, statusJson(StatusLevel::Error, "ignored: " + request.error));
            return;
        case ClientRequest::Kind::Unsupported:
            queueText(client, statusJson(StatusLevel::Error,
                                         "\"" + request.op +
                                             "\" is not offered: this server is read-only and "
                                             "has no capabilities beyond subscribing"));
            return;
        case ClientRequest::Kind::Subscribe:
            // Each entry is judged by itself, in order, so a refused one does not stop the rest.
            // If id 1 is asked for twice, for channels 5 and 6, the first is accepted and the
            // second is told that the id is in use.
            for (const auto &s : request.subscriptions) {
                auto channel = channels.find(s.second);
                const bool again =
                    std::any_of(client.subscriptions.begin(), client.subscriptions.end(),
                                [&](const std::pair<const uint32_t, ChannelId> &e) {
                                    return e.second == s.second;
                                });
                if (client.subscriptions.count(s.first) != 0) {
                    queueText(client, statusJson(StatusLevel::Error, "subscription id " +
                                                                         std::to_string(s.first) +
                                                                         " is in use"));
                } else if (channel == channels.end()) {
                    queueText(client,
                              statusJson(StatusLevel::Error, "channel " + std::to_string(s.second) +
                                                                 " is not advertised"));
                } else if (again) {
                    queueText(client,
                              statusJson(StatusLevel::Error, "channel " + std::to_string(s.second) +
                                                                 " is subscribed already"));
                } else {
                    client.subscriptions[s.first] = s.second;
                    ++channel->second.subscribers;
                    // A message sent before this client came is delivered now under its own
                    // subscription id and with its original receive time. wantWrite is not needed,
                    // as onReceive asks for the writeable callback.
                    if (channel->second.last) {
                        if (client.queue.empty()) {
                            client.waitingSince = Clock::now();
                        }
                        client.queue.pushMessage(s.first, channel->second.lastReceiveTimeNs,
                                                 channel->second.last);
                    }
                }
            }
            return;
        case ClientRequest::Kind::Unsubscribe:
            for (uint32_t id : request.subscriptionIds) {
                auto s = client.subscriptions.find(id);
                if (s == client.subscriptions.end()) {
                    queueText(client, statusJson(StatusLevel::Warning, "subscription id " +
                                                                           std::to_string(id) +
                                                                           " is not subscribed"));
                    continue;
                }
                auto channel = channels.find(s->second);
                if (channel != channels.end() && channel->second.subscribers > 0) {
                    --channel->second.subscribers;
                }
                // Messages still waiting go as well, so none is sent under an id the client has
                // given up and may use again for another channel.
                client.queue.removeSubscription(id);
                client.subscriptions.erase(s);
            }
            return;
    }
}

// One item of the client's queue onto its socket: from the writeable callback, or straight from
// the wake-up that brought the message while the socket has nothing of ours buffered.
int WebSocketServer::Impl::writeNext(lws *wsi, Client &client) {
    ClientQueue::Item item;
    bool more = false;
    bool overflowed = false;
    bool unreported = false;  // drops the client has not been told of yet
    bool none = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        overflowed = client.overflowed;
        unreported = client.queue.dropped() > client.droppedReported;
        // An overflowed client is not popped from: it is about to be closed and needs no further
        // item.
        none = !overflowed && !client.queue.pop(item);
        if (!overflowed && !none) {
            more = !client.queue.empty();
            // Taking an item counts as progress and restarts the stall clock, even if more items
            // wait.
            client.waitingSince = Clock::now();
            if (!item.isText) {
                ++client.sent;
            }
        }
    }
    if (none) {
        if (unreported) {
            armHousekeeping();  // a message too big for the client was dropped: it is told
        }
        return 0;
    }
    if (overflowed) {
        event(client.peer + " closed: more than " + std::to_string(options.clientByteLimit) +
              " bytes waited for it");
        lws_close_reason(wsi, LWS_CLOSE_STATUS_POLICY_VIOLATION, nullptr, 0);
        return -1;
    }
    size_t size = 0;
    if (item.isText) {
        size = item.text.size();
        // The library writes the frame header into the LWS_PRE bytes before the content, so room
        // for it is left at the front.
        client.frame.resize(LWS_PRE + size);
        std::memcpy(client.frame.data() + LWS_PRE, item.text.data(), size);
    } else {
        const auto header = messageDataHeader(item.subscription, item.receiveTimeNs);
        const size_t payload = item.payload ? item.payload->size() : 0;
        // Header and payload have to be in one piece of memory for a single lws_write, which makes
        // them one WebSocket message.
        size = header.size() + payload;
        client.frame.resize(LWS_PRE + size);
        std::memcpy(client.frame.data() + LWS_PRE, header.data(), header.size());
        if (payload > 0) {
            std::memcpy(client.frame.data() + LWS_PRE + header.size(), item.payload->data(),
                        payload);
        }
    }
    // A write the socket cannot take whole is kept by the library and finished before the
    // next writeable callback.
    if (lws_write(wsi, client.frame.data() + LWS_PRE, size,
                  item.isText ? LWS_WRITE_TEXT : LWS_WRITE_BINARY) < 0) {
        return -1;
    }
    // One item per callback, then back to the event loop, so that a client with a long queue does
    // not starve the others.
    if (more) {
        lws_callback_on_writable(wsi);
    }
    // Replaced before this pass took it, a message is a drop to report, as is a backlog.
    if (more || unreported || lws_partial_buffered(wsi) != 0) {
        armHousekeeping();
    }
    return 0;
}

// Under the lock: whether the client needs looking at (a stall to notice, drops to report).
bool WebSocketServer::Impl::behind(const Client &client) const {
    return !client.closing &&
           (!client.queue.empty() || client.queue.dropped() > client.droppedReported ||
            client.overflowed || lws_partial_buffered(client.wsi) != 0);
}

// For the server thread only, since the flag is not guarded and the library's timers belong to the
// thread that services the context.
void WebSocketServer::Impl::armHousekeeping() {
    if (housekeepingArmed) {
        return;  // scheduling again would put it off
    }
    // The library counts in microseconds, so the 500 ms are passed as 500000.
    housekeepingArmed = true;
    lws_sul_schedule(context, 0, &housekeeping.sul, &Impl::onHousekeeping,
                     std::chrono::duration_cast<std::chrono::microseconds>(kHousekeeping).count());
}

// Closes the clients that took nothing for the stall time-out, tells the others what they
// missed, and looks again later while any is still behind.
void WebSocketServer::Impl::onHousekeeping(lws_sorted_usec_list_t *sul) {
    // This cast is valid only because sul is the first member of Housekeeping; a field put before
    // it would break it.
    Impl &self = *reinterpret_cast<Housekeeping *>(sul)->self;
    // Cleared at the start, or armHousekeeping at the end would take the timer for still armed and
    // never schedule it again.
    self.housekeepingArmed = false;
    const auto now = Clock::now();
    std::vector<Client *> stalled;
    std::vector<lws *> report;
    bool again = false;
    {
        std::lock_guard<std::mutex> lock(self.mutex);
        for (auto &entry : self.clients) {
            Client &client = *entry.second;
            if (!self.behind(client)) {
                continue;
            }
            // A queue that is not empty and from which nothing was taken for longer than the
            // time-out means a stall. Being slow is not enough: each item taken resets
            // waitingSince.
            if (!client.queue.empty() && now - client.waitingSince > self.options.stallTimeout) {
                client.closing = true;
                stalled.push_back(&client);
                continue;
            }
            const uint64_t dropped = client.queue.dropped();
            // The first drops are reported at once, later ones at most every 10 s. After a report
            // at 7 drops, a count of 12 ten seconds later is reported as 5. Drops held back keep
            // the client behind, so the timer runs on until they are told.
            if (dropped > client.droppedReported &&
                (client.droppedReported == 0 ||
                 now - client.lastDropReport >= kDropReportInterval)) {
                self.queueText(
                    client,
                    statusJson(StatusLevel::Warning,
                               std::to_string(dropped - client.droppedReported) +
                                   " messages dropped: the connection is slower than the data, "
                                   "so only the newest message of each topic is sent"));
                // The writeable callback is requested below, once the lock is released.
                client.wantWrite = false;
                client.droppedReported = dropped;
                client.lastDropReport = now;
                report.push_back(entry.first);
            }
            again = true;
        }
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g",
                  std::chrono::duration<double>(self.options.stallTimeout).count());
    // The pointers are still valid here without the lock: clients are removed on this thread only,
    // and the asynchronous kill leaves the closing to a later turn of the event loop.
    for (Client *client : stalled) {
        self.event(client->peer + " closed: it took nothing for " + seconds + " s");
        // At once: a close frame would only wait behind what the client does not read.
        lws_set_timeout(client->wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
    }
    for (lws *wsi : report) {
        lws_callback_on_writable(wsi);
    }
    if (again) {
        self.armHousekeeping();
    }
}

// Takes the client out of the map and settles its counts under the lock. The object itself lives
// until the function returns, so the event can still use it after the lock is gone.
void WebSocketServer::Impl::onClosed(Client &client) {
    std::unique_ptr<Client> gone;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = clients.find(client.wsi);
        if (it == clients.end()) {
            return;
        }
        gone = std::move(it->second);
        clients.erase(it);
        for (const auto &s : gone->subscriptions) {
            auto channel = channels.find(s.second);
            if (channel != channels.end() && channel->second.subscribers > 0) {
                --channel->second.subscribers;
            }
        }
        // Moved into the totals in the same locked step that removes the client, so stats() counts
        // it exactly once.
        sentByClosed += gone->sent;
        droppedByClosed += gone->queue.dropped();
    }
    event(gone->peer + " disconnected: " + std::to_string(gone->sent) + " messages sent, " +
          std::to_string(gone->queue.dropped()) + " dropped");
}

void WebSocketServer::Impl::onCancelled() {
    // Cleared before looking, so that a message queued from here on wakes the thread again.
    // The library tells every protocol in turn: the first one looks, the others find nothing
    // pending (unless more came meanwhile).
    if (!wakePending.exchange(false)) {
        return;
    }
    // Collected first and written afterwards, because writeNext locks the mutex itself and would
    // deadlock under it.
    std::vector<std::pair<lws *, Client *>> writable;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto &entry : clients) {
            Client &client = *entry.second;
            if (client.wantWrite && !client.closing) {
                client.wantWrite = false;
                writable.emplace_back(entry.first, &client);
            }
        }
    }
    // A socket with nothing of ours buffered takes the message now, in this pass, instead of
    // after another round of poll for its writeable callback. The rest (a buffered write to
    // finish, a client to close for overflowing) waits for that callback.
    for (const auto &w : writable) {
        bool overflowed = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            overflowed = w.second->overflowed;
        }
        if (overflowed || lws_partial_buffered(w.first) != 0) {
            lws_callback_on_writable(w.first);
            armHousekeeping();
        } else if (writeNext(w.first, *w.second) < 0) {
            // Outside the client's own callback a return value cannot close it, so it is marked
            // and killed through an immediate time-out instead.
            w.second->closing = true;
            lws_set_timeout(w.first, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
        }
    }
}

// Returns once the port is open and the server thread has been started, and throws
// std::runtime_error if it cannot listen.
WebSocketServer::WebSocketServer(Options options) : impl_(std::make_unique<Impl>()) {
    Impl &impl = *impl_;
    impl.options = std::move(options);
    // The start time in milliseconds, which lets a client tell a restarted server from the one it
    // knew.
    impl.sessionId = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
    const size_t sessionSize = sizeof(Session);
    // The first entry answers plain HTTP (the page); the others are the subprotocols, matched
    // in the order the client offers them.
    impl.protocols = {
        {"http", &Impl::callback, sessionSize, 0, 0, nullptr, 0},
        {kSubprotocolSdk, &Impl::callback, sessionSize, 0, 0, nullptr, kMaxSend},
        {kSubprotocolWebsocket, &Impl::callback, sessionSize, 0, 0, nullptr, kMaxSend},
        {nullptr, nullptr, 0, 0, 0, nullptr, 0},
    };
    lws_set_log_level(LLL_ERR, onLibraryLog);
    // Throws away an error left by an earlier server in this process, so that it does not appear
    // in this one's exception.
    takeLibraryError();

    lws_context_creation_info info;
    std::memset(&info, 0, sizeof info);
    const std::string &address = impl.options.listen.address;
    const bool v6 = address.find(':') != std::string::npos;
    info.port = impl.options.listen.port;
    // Every interface: no interface name; otherwise the address itself.
    info.iface = address == "0.0.0.0" || address == "::" ? nullptr : address.c_str();
    info.protocols = impl.protocols.data();
    info.user = &impl;
    info.options = LWS_SERVER_OPTION_VALIDATE_UTF8 | (v6 ? 0 : LWS_SERVER_OPTION_DISABLE_IPV6);
    info.server_string = "quillon";
    info.timeout_secs = 10;  // for a handshake to finish
    info.count_threads = 1;
    // Goes beyond maxClients because the listening socket, the wake-up channel, page requests and
    // a client about to be refused need descriptors too. With 8 clients allowed, the limit is 40.
    info.fd_limit_per_thread = static_cast<unsigned int>(impl.options.maxClients + 32);
    impl.context = lws_create_context(&info);
    lws_vhost *vhost =
        impl.context != nullptr ? lws_get_vhost_by_name(impl.context, "default") : nullptr;
    // Asked back from the library because with port 0 the system picks a free one, and port() has
    // to report that.
    const int port = vhost != nullptr ? lws_get_vhost_listen_port(vhost) : -1;
    if (impl.context == nullptr || port <= 0) {
        const std::string why = takeLibraryError();
        // The context may exist without a listening socket. It has to be destroyed here, since the
        // destructor does not run when the constructor throws.
        if (impl.context != nullptr) {
            lws_context_destroy(impl.context);
            impl.context = nullptr;
        }
        throw std::runtime_error("cannot listen on " + impl.options.listen.toString() +
                                 (why.empty() ? std::string() : ": " + why));
    }
    impl.port = static_cast<uint16_t>(port);
    impl.housekeeping.self = &impl;
    // Started last, when everything the callbacks use is in place. It captures the heap object,
    // not the WebSocketServer around it.
    impl.thread = std::thread([&impl] {
#if defined(__linux__)
        pthread_setname_np(pthread_self(), "live-view");
#endif
        while (!impl.stopping.load()) {
            if (lws_service(impl.context, 0) < 0) {
                break;
            }
        }
    });
}

// The order matters. The flag is set before the wake-up, or the thread could wake, find it unset
// and wait again. The join comes before the context is destroyed, because the thread is using it.
// Closing the remaining connections can still bring callbacks, on this thread, so the rest of
// Impl, onEvent included, must be usable until then.
WebSocketServer::~WebSocketServer() {
    impl_->stopping = true;
    lws_cancel_service(impl_->context);
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
    lws_sul_cancel(&impl_->housekeeping.sul);
    lws_context_destroy(impl_->context);
    impl_->context = nullptr;
}

uint16_t WebSocketServer::port() const {
    return impl_->port;
}

// Registers the channel and announces it to the connected clients; later ones get it in the list
// from onEstablished. Ids only count up, so that of a removed channel is not given out again.
ChannelId WebSocketServer::advertise(const Channel &channel) {
    bool any = false;
    ChannelId id = 0;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        id = impl_->nextChannel++;
        impl_->channels[id].channel = channel;
        const std::string text = advertiseJson({{id, channel}});
        for (auto &entry : impl_->clients) {
            impl_->queueText(*entry.second, text);
            any = true;
        }
    }
    // Woken after the lock is released, so the server thread does not run straight into a held
    // mutex. Without clients there is nothing to write.
    if (any) {
        impl_->wake();
    }
    return id;
}

// An unknown id, or one already removed, is ignored without telling the clients.
void WebSocketServer::unadvertise(ChannelId channel) {
    bool any = false;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (impl_->channels.erase(channel) == 0) {
            return;
        }
        const std::string text = unadvertiseJson({channel});
        for (auto &entry : impl_->clients) {
            Impl::Client &client = *entry.second;
            for (auto s = client.subscriptions.begin(); s != client.subscriptions.end();) {
                if (s->second == channel) {
                    // Waiting messages are removed before the notice is queued, so no data for the
                    // channel follows it. The subscriber count needs no adjusting: it went with
                    // the channel.
                    client.queue.removeSubscription(s->first);
                    s = client.subscriptions.erase(s);
                } else {
                    ++s;
                }
            }
            impl_->queueText(client, text);
            any = true;
        }
    }
    if (any) {
        impl_->wake();
    }
}

// Lets a caller skip building a message nobody wants. The answer holds only for the moment, as
// clients come and go on the server thread. For a latched channel false is no reason to skip:
// send() keeps the message for later subscribers.
bool WebSocketServer::subscribed(ChannelId channel) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->channels.find(channel);
    return it != impl_->channels.end() && it->second.subscribers > 0;
}

// Queues the message for each subscriber and returns without touching a socket, so a slow client
// does not hold up the caller.
void WebSocketServer::send(ChannelId channel, uint64_t receiveTimeNs, Payload payload) {
    bool any = false;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        auto it = impl_->channels.find(channel);
        if (it == impl_->channels.end()) {
            return;
        }
        // Stored before the test for subscribers, because a latched message is usually sent when
        // nobody is connected yet.
        if (it->second.channel.latched) {
            it->second.lastReceiveTimeNs = receiveTimeNs;
            it->second.last = payload;
        }
        if (it->second.subscribers == 0) {
            return;
        }
        const auto now = Clock::now();
        for (auto &entry : impl_->clients) {
            Impl::Client &client = *entry.second;
            for (const auto &s : client.subscriptions) {
                if (s.second != channel) {
                    continue;
                }
                // A queue that already holds something keeps its older time; otherwise steady
                // sending would hide a stalled client.
                if (client.queue.empty()) {
                    client.waitingSince = now;
                }
                client.queue.pushMessage(s.first, receiveTimeNs, payload);
                client.wantWrite = true;
                any = true;
            }
        }
    }
    if (any) {
        impl_->wake();
    }
}

// One lock over both the totals and the connected clients: a client closing meanwhile is found in
// one or the other, not in both. A message counts as sent when it is taken from the queue for
// writing.
WebSocketServer::Stats WebSocketServer::stats() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    Stats stats;
    stats.clients = impl_->clients.size();
    stats.messagesSent = impl_->sentByClosed;
    stats.messagesDropped = impl_->droppedByClosed;
    for (const auto &entry : impl_->clients) {
        stats.messagesSent += entry.second->sent;
        stats.messagesDropped += entry.second->queue.dropped();
    }
    return stats;
}

}  // namespace foxglove
