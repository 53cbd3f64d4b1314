/*
 * Carries framed JSON messages over one TCP socket in both directions. A read loop feeds received
 * bytes to the frame reader and hands each complete message to the request handler, while send,
 * sendBody and sendFrame each add one step and end in a queue written one frame at a time. An
 * error on either side leads to close, which ends both.
 */
#include "tools/tavi_sim/Connection.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "sdk/tavi/transport/Crc16.h"

namespace tavi_sim {

Connection::Connection(asio::ip::tcp::socket socket, const Faults &faults, RequestHandler onRequest,
                       ClosedHandler onClosed)
    : socket_(std::move(socket)),
      faults_(faults),
      onRequest_(std::move(onRequest)),
      onClosed_(std::move(onClosed)) {
    asio::error_code ignored;
    remote_ = socket_.remote_endpoint(ignored);
    // A scanner sends each block when it has it: without this, a block waits for the
    // acknowledgement of the one before, which the host may delay by up to 40 ms.
    socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
}

// Must be called once a shared_ptr owns the connection, since read uses shared_from_this; the
// constructor could not do this itself.
void Connection::start() {
    read();
}

void Connection::read() {
    auto self = shared_from_this();
    socket_.async_read_some(
        asio::buffer(readArea_), [this, self](const asio::error_code &error, size_t bytes) {
            if (error || !open_) {
                close();
                return;
            }
            reader_.append(readArea_.data(), bytes);
            // One read may bring several frames or part of one, so the reader is emptied before
            // reading again. A status other than Message or NeedMore is passed over without an
            // answer.
            for (;;) {
                rapidjson::Document message;
                const tavi_sdk::FrameStatus status = reader_.next(message);
                if (status == tavi_sdk::FrameStatus::NeedMore)
                    break;
                if (status == tavi_sdk::FrameStatus::Message) {
                    onRequest_(*this, message);
                    if (!open_)
                        return;  // the request rebooted the device or dropped us
                }
            }
            read();
        });
}

void Connection::send(const rapidjson::Value &message) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    message.Accept(writer);
    sendBody(std::string(buffer.GetString(), buffer.GetSize()));
}

void Connection::sendBody(const std::string &body) {
    uint16_t crc = tavi_sdk::crc16(body.data(), body.size());
    if (faults_.badChecksum.load()) {
        crc ^= 0x5A5A;
    }
    std::string frame;
    tavi_sdk::encodeFrameHeader(crc, body.size(), frame);
    frame += body;
    frame += tavi_sdk::kFrameTrailer;
    sendFrame(std::move(frame));
}

void Connection::sendFrame(std::string frame) {
    if (!open_)
        return;
    queue_.push_back(std::move(frame));
    // A size of 1 means no write was under way. Otherwise the running write's completion takes up
    // the new frame, so writes never overlap and frames keep their order.
    if (queue_.size() == 1)
        writeFront();
}

void Connection::writeFront() {
    auto self = shared_from_this();
    asio::async_write(socket_, asio::buffer(queue_.front()),
                      [this, self](const asio::error_code &error, size_t) {
                          if (error || !open_) {
                              close();
                              return;
                          }
                          // The frame leaves the queue only now because asio::buffer refers to its
                          // bytes without copying them.
                          queue_.pop_front();
                          if (!queue_.empty()) {
                              writeFront();
                          } else if (onDrained_) {
                              onDrained_();
                          }
                      });
}

void Connection::close() {
    if (!open_)
        return;
    // Cleared first, so a close or sendFrame called from the closed handler returns at once.
    open_ = false;
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    queue_.clear();
    onDrained_ = nullptr;
    if (onClosed_) {
        auto handler = std::move(onClosed_);
        onClosed_ = nullptr;
        handler(*this);
    }
}

}  // namespace tavi_sim
