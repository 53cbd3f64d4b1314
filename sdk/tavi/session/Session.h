#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

#include <rapidjson/document.h>

#include "sdk/tavi/ResultCode.h"
#include "sdk/tavi/transport/Location.h"
#include "sdk/tavi/transport/ScanNotification.h"
#include "sdk/tavi/transport/Transport.h"

namespace tavi_sdk {

// JSON-RPC 2.0 exchanges with one scanner over an owned Transport: numbered requests with a
// timeout, and bounded queues of scan notifications and datagrams for one reader thread.
// One requester and one reader may use a session at the same time.
//
// A waiting reader is woken once per scan rather than once per block: the I/O thread leaves
// it asleep for a block 0 to 6 of a scan and wakes it for the last block (7), for anything
// else queued (a malformed notification, a block number above 7), and for every kWakeBatch-th
// entry since it last woke it, so a stream whose scans never end is still read long before the
// queue limit drops anything. A scan's last block is thus handed over at once, with the blocks
// before it; a lone middle block reaches a reader waiting on it with the next wake-up, at the
// latest when its poll times out. Each entry keeps the host time at which it was received.
class Session {
public:
    static constexpr int kDefaultTimeoutMs = 3000;
    static constexpr size_t kQueueLimit = 32;
    static constexpr size_t kWakeBatch = 8;
    static constexpr int kLastBlock = 7;

    Session();
    ~Session();

    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Connects a new transport for `location`. RESULT_FAILED when the location has no
    // transport (not a NetworkLocation); otherwise the transport's result.
    int open(const Location &location);
    // Closes and drops the transport, empties the queues; the id counter keeps its value.
    void close();
    bool isOpened() const;

    // {"jsonrpc":"2.0","method":null}; the caller sets "method" and may add "params" etc.
    rapidjson::Document createRequest() const;
    // Sends the request with the next id and waits up to the timeout for its response. On
    // RESULT_OK `response` holds the whole response. Closed session: RESULT_FAILED, nothing sent.
    // Once the connection is lost: RESULT_CONNECTION_LOST at once, also for a request waiting.
    int executeRequest(rapidjson::Document request, rapidjson::Document &response);
    // Sends the request with the next id without waiting (closed session: nothing is sent).
    void sendRequest(rapidjson::Document request);
    // Binds the transport's data channel. Closed session: RESULT_FAILED.
    int openDataChannel(const Location &local);
    // Waits up to the timeout for a notification (preferred) or else a datagram; fills one of
    // the outputs. RESULT_OK, RESULT_TIMED_OUT, RESULT_FAILED on a closed session, or
    // RESULT_CONNECTION_LOST at once when the connection is gone and nothing is left queued.
    int pollNotification(rapidjson::Document &notification, std::vector<uint8_t> &datagram);
    // A queued scan notification as it came: a plain one read without a document, any other
    // as its document. Empty (monostate) when the poll gave a datagram.
    using Notification = std::variant<std::monostate, rapidjson::Document, ScanNotification>;
    // As above, without turning a plain scan notification into a document. A scan
    // notification still in `notification` from the poll before is kept for its buffers: the
    // I/O thread reads a later one into them (so a reader that polls into the same variant
    // allocates nothing per block).
    int pollNotification(Notification &notification, std::vector<uint8_t> &datagram);
    // When the entry that the last successful poll returned was received (CLOCK_REALTIME,
    // nanoseconds since the epoch). Reader thread only.
    int64_t lastArrivalNs() const { return lastArrivalNs_; }

    // Transport callbacks, on the I/O thread.
    void onMessage(rapidjson::Document message);
    // Takes the content of `notification` and leaves there the buffers of one the reader is
    // done with, if any.
    void onScanNotification(ScanNotification &notification);
    void onData(std::vector<uint8_t> datagram);
    // The connection failed (closed or reset by the peer, or a write failed): wakes every
    // waiting request and poll. Until close, requests and polls end with RESULT_CONNECTION_LOST.
    void onTransportError(int result);
    // The connection was lost since open.
    bool connectionLost() const { return lost_.load(); }

    void setTimeout(int timeoutMs) { timeoutMs_.store(timeoutMs); }
    int timeout() const { return timeoutMs_.load(); }
    // Id of the last request sent (-1 before the first).
    int lastRequestId() const;
    // Entries waiting in the notification and datagram queues.
    void queuedCounts(size_t &notifications, size_t &datagrams);

private:
    template <typename T>
    struct Arrival {
        T entry;
        int64_t ns;
    };
    // I/O thread, under notificationMutex_, for an entry just queued with block number `block`
    // (-1: none, or not a number): whether it wakes the reader.
    bool wakesReader(int block);
    // `spare`: where to leave the buffers of a notification the reader is done with, or null.
    void queueNotification(Notification notification, int block, ScanNotification *spare);
    static int64_t nowNs();

    std::atomic<int> timeoutMs_{kDefaultTimeoutMs};
    std::unique_ptr<Transport> transport_;
    std::atomic<bool> opened_{false};
    // Set on the I/O thread under both queue mutexes in turn, so no waiter misses it.
    std::atomic<bool> lost_{false};
    int requestId_ = -1;  // changed under responseMutex_

    std::mutex requestMutex_;
    mutable std::mutex responseMutex_;
    std::condition_variable responseCondition_;
    std::deque<rapidjson::Document> responses_;

    std::mutex notificationMutex_;
    std::condition_variable notificationCondition_;
    std::deque<Arrival<Notification>> notifications_;
    std::deque<Arrival<std::vector<uint8_t>>> datagrams_;
    // Scan notifications the reader is done with, for their buffers.
    // A reader woken once per scan hands back a scan's worth at once.
    static constexpr size_t kSpares = 2 * kWakeBatch;
    std::vector<ScanNotification> spares_;
    size_t sinceWake_ = 0;  // entries queued since the reader was last woken
    int64_t lastArrivalNs_ = 0;
};

}  // namespace tavi_sdk
