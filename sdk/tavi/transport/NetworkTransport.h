#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <asio.hpp>

#include "sdk/tavi/transport/Frame.h"
#include "sdk/tavi/transport/NetworkLocation.h"
#include "sdk/tavi/transport/Transport.h"

namespace tavi_sdk {

// Transport over one TCP connection (frames) and an optional UDP data channel (datagrams).
// One I/O thread, started by open and joined by close, owns both sockets; write and close
// hand their work to it.
class NetworkTransport : public Transport {
public:
    // Copies the endpoint; nothing is sent.
    explicit NetworkTransport(const NetworkLocation &device);
    // The transport must be closed first; as a safety net it closes itself.
    ~NetworkTransport() override;

    NetworkTransport(const NetworkTransport &) = delete;
    NetworkTransport &operator=(const NetworkTransport &) = delete;

    int open(int timeoutMs) override;
    void close() override;
    bool isOpened() const override;
    void write(rapidjson::Document document) override;
    int openDataChannel(const Location &local) override;

    // Lines dropped for exceeding the line limit (read on any thread).
    size_t droppedLines() const { return droppedLines_.load(); }

private:
    void startRead();
    void acknowledgeAtOnce();
    void onRead(const asio::error_code &error, size_t bytes);
    void enqueue(std::shared_ptr<rapidjson::Document> document);
    void sendFront();
    void onWritten(const asio::error_code &error);
    // I/O thread: opens and binds the data socket and starts receiving.
    int bindDataChannel(const asio::ip::udp::endpoint &endpoint);
    void startReceive();
    void onReceived(const asio::error_code &error, size_t bytes);
    void doClose();

    asio::ip::tcp::endpoint device_;
    asio::io_context io_;
    // Keeps the I/O thread running until close, also after the peer has ended the connection,
    // so that work posted to it (binding the data channel, closing) always runs there.
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    asio::ip::tcp::socket socket_;
    asio::ip::udp::socket dataSocket_;
    std::thread thread_;
    std::atomic<bool> opened_{false};

    FrameReader reader_;
    std::array<char, 16 * 1024> readArea_;
    // Read into from frame to frame: a document only allocates again after a message was
    // handed on, a scan notification after its callback kept the buffers.
    rapidjson::Document message_;
    ScanNotification scan_;
    std::atomic<size_t> droppedLines_{0};

    std::string header_;
    rapidjson::StringBuffer body_;
    std::deque<std::shared_ptr<rapidjson::Document>> sendQueue_;

    asio::ip::udp::endpoint sender_;
    std::array<uint8_t, 65535> receiveArea_;
};

}  // namespace tavi_sdk
