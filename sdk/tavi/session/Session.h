#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <rapidjson/document.h>

#include "sdk/tavi/ResultCode.h"
#include "sdk/tavi/transport/Location.h"
#include "sdk/tavi/transport/Transport.h"

namespace tavi_sdk {

// JSON-RPC 2.0 exchanges with one scanner over an owned Transport: numbered requests with a
// timeout, and bounded queues of scan notifications and datagrams for one reader thread.
// One requester and one reader may use a session at the same time.
class Session {
public:
    static constexpr int kDefaultTimeoutMs = 3000;
    static constexpr size_t kQueueLimit = 32;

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

    // Transport callbacks, on the I/O thread.
    void onMessage(rapidjson::Document message);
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
    std::deque<rapidjson::Document> notifications_;
    std::deque<std::vector<uint8_t>> datagrams_;
};

}  // namespace tavi_sdk
