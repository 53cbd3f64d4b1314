#pragma once

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <rapidjson/document.h>
#include <asio.hpp>

#include "sdk/tavi/transport/Frame.h"
#include "tools/tavi_sim/Faults.h"

namespace tavi_sim {

// One client connection of the simulator, scanner or bootloader: reads frames with the
// library's own parser, writes frames through one queue. Lives on the simulator's I/O thread.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    using RequestHandler = std::function<void(Connection &, rapidjson::Document &)>;
    using ClosedHandler = std::function<void(Connection &)>;

    Connection(asio::ip::tcp::socket socket, const Faults &faults, RequestHandler onRequest,
               ClosedHandler onClosed);

    void start();
    // Frames and queues a message (with a wrong checksum while that fault is on).
    void send(const rapidjson::Value &message);
    // Frames and queues a compact JSON text (same checksum fault).
    void sendBody(const std::string &body);
    // Queues an already framed line.
    void sendFrame(std::string frame);
    // Closes the socket; the closed handler runs once.
    void close();

    bool isOpen() const { return open_; }
    size_t pendingWrites() const { return queue_.size(); }
    asio::ip::address remoteAddress() const { return remote_.address(); }
    // Called whenever the write queue becomes empty.
    void setDrainedHandler(std::function<void()> handler) { onDrained_ = std::move(handler); }

private:
    void read();
    void writeFront();

    asio::ip::tcp::socket socket_;
    asio::ip::tcp::endpoint remote_;
    const Faults &faults_;
    RequestHandler onRequest_;
    ClosedHandler onClosed_;
    std::function<void()> onDrained_;
    bool open_ = true;
    tavi_sdk::FrameReader reader_;
    std::array<char, 16 * 1024> readArea_;
    std::deque<std::string> queue_;
};

}  // namespace tavi_sim
