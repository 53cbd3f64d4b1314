#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <rapidjson/document.h>

#include "sdk/tavi/transport/Location.h"
#include "sdk/tavi/transport/ScanNotification.h"

namespace tavi_sdk {

// A connection to one scanner that carries whole JSON objects and data-channel datagrams.
// Callbacks run on the transport's own I/O thread; an empty slot is skipped.
class Transport {
public:
    using MessageCallback = std::function<void(rapidjson::Document)>;
    using DataCallback = std::function<void(std::vector<uint8_t>)>;
    // A plain scan notification, read without a document (ScanNotification.h). Without this
    // callback such a message goes to the message callback as a document. The callback takes
    // the content; the transport reads a later notification into what it leaves there, so a
    // callback that leaves the buffers of one it is done with saves allocating them afresh.
    using ScanCallback = std::function<void(ScanNotification &)>;
    using ErrorCallback = std::function<void(int)>;

    virtual ~Transport() = default;
    // Connects within timeoutMs; called once, on any thread. RESULT_OK, RESULT_TIMED_OUT,
    // RESULT_CONNECTION_REFUSED or RESULT_FAILED; on failure the transport is closed again.
    virtual int open(int timeoutMs) = 0;
    // Ends the connection and joins the I/O thread; any thread. From a callback (the I/O
    // thread) it closes at once and the thread ends when the callback returns.
    virtual void close() = 0;
    // True from a successful open until close, also after the peer went away.
    virtual bool isOpened() const = 0;
    // Queues one object for sending and returns at once; any thread. Frames leave in order.
    virtual void write(rapidjson::Document document) = 0;
    // Binds the UDP data channel to `local` (a NetworkLocation) and starts receiving; after
    // open. RESULT_OK, RESULT_ADDRESS_IN_USE or RESULT_FAILED.
    virtual int openDataChannel(const Location &local) = 0;

    // The setters are called before open.
    void setMessageCallback(MessageCallback callback) { messageCallback_ = std::move(callback); }
    void setDataCallback(DataCallback callback) { dataCallback_ = std::move(callback); }
    void setScanCallback(ScanCallback callback) { scanCallback_ = std::move(callback); }
    void setWriteErrorCallback(ErrorCallback callback) {
        writeErrorCallback_ = std::move(callback);
    }
    void setReadErrorCallback(ErrorCallback callback) { readErrorCallback_ = std::move(callback); }

protected:
    MessageCallback messageCallback_;
    ErrorCallback writeErrorCallback_;
    ErrorCallback readErrorCallback_;
    DataCallback dataCallback_;
    ScanCallback scanCallback_;
};

// A new transport for `location`: a NetworkTransport for a NetworkLocation, otherwise none.
std::unique_ptr<Transport> createTransport(const Location &location);

}  // namespace tavi_sdk
