/*
 * Accepts one TCP connection on loopback, answers framed JSON requests and, between a start and a
 * stop request, sends the configured burst and trickle. After construction the socket work runs in
 * handlers on one io_context thread. read() cuts the input into lines for onLine(), which queues a
 * reply and switches streaming on or off. writeNext() sends one buffer at a time, taking queued
 * replies and trickled blocks before the next burst copy.
 */
#include "tests/gui/devices/HostileTaviPeer.h"

#include <chrono>

#include <rapidjson/document.h>

#include "sdk/tavi/transport/Frame.h"

namespace {

constexpr auto kTrickleInterval = std::chrono::milliseconds(20);
constexpr int kMaxTrickles = 750;  // 15 s: long enough to show a stop that waits for the peer

}  // namespace

HostileTaviPeer::HostileTaviPeer(TaviAttack attack)
    : attack_(std::move(attack)),
      acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
      socket_(io_),
      timer_(io_) {
    port_ = acceptor_.local_endpoint().port();
    burst_ = std::make_shared<const std::string>(attack_.burst);
    // The accept must be pending before the thread starts, because io_.run() returns at once when
    // it has no work.
    accept();
    thread_ = std::thread([this] { io_.run(); });
}

HostileTaviPeer::~HostileTaviPeer() {
    // Makes run() return even with a read or timer pending; the join then ensures no handler
    // touches the members as they are destroyed.
    io_.stop();
    thread_.join();
}

std::string HostileTaviPeer::blockNotification(int block) {
    // Four points at 1 m (500 units of 2 mm), intensity 9.
    return tavi_sdk::encodeFrame(
        std::string(R"({"jsonrpc":"2.0","method":"notification/laserScan","params":{"block":)") +
        std::to_string(block) +
        R"(,"timestamp":0,"layers":[{"ranges":"9AH0AfQB9AE=","intensities":"CQkJCQ=="}]}})");
}

void HostileTaviPeer::accept() {
    acceptor_.async_accept(socket_, [this](const asio::error_code &error) {
        if (!error) {
            read();
        }
    });
}

void HostileTaviPeer::read() {
    socket_.async_read_some(
        asio::buffer(area_), [this](const asio::error_code &error, size_t bytes) {
            if (error) {
                return;
            }
            input_.append(area_.data(), bytes);
            // One read may hold several lines or only part of one; an unfinished tail stays in
            // input_ for the next read.
            for (size_t end; (end = input_.find("\r\n")) != std::string::npos;) {
                const std::string line = input_.substr(0, end);
                input_.erase(0, end + 2);
                onLine(line);
            }
            read();
        });
}

void HostileTaviPeer::onLine(const std::string &line) {
    rapidjson::Document request;
    if (tavi_sdk::parseFrameLine(line.data(), line.size(), request) !=
            tavi_sdk::FrameStatus::Message ||
        !request.HasMember("method") || !request["method"].IsString() || !request.HasMember("id") ||
        !request["id"].IsInt()) {
        return;
    }
    const std::string method = request["method"].GetString();
    // "settings/get" is only asked for "transport.oob.enabled" here: false, notifications.
    const char *result = method == "settings/get" ? "false" : "true";
    queue(std::make_shared<const std::string>(
        tavi_sdk::encodeFrame(std::string(R"({"jsonrpc":"2.0","result":)") + result +
                              ",\"id\":" + std::to_string(request["id"].GetInt()) + "}")));
    if (method == "scan/startStreaming" && !streaming_) {
        streaming_ = true;
        burstLeft_ = attack_.burstRepeat;
        // With no burst copies no write handler would set this flag, and tick() holds the trickle
        // back until it is set.
        if (burstLeft_ == 0) {
            burstSent_ = true;
        }
        tick();
    } else if (method == "scan/stopStreaming") {
        stopReceived_ = true;
        streaming_ = false;
        burstLeft_ = 0;
        // The cancelled wait reports an error, so its handler does not call tick() again.
        timer_.cancel();
    }
    writeNext();
}

void HostileTaviPeer::queue(std::shared_ptr<const std::string> bytes) {
    queue_.push_back(std::move(bytes));
    writeNext();
}

void HostileTaviPeer::writeNext() {
    // Only one async_write may be in flight, or the bytes of two messages could interleave; its
    // handler calls writeNext() again.
    if (writing_) {
        return;
    }
    std::shared_ptr<const std::string> next;
    bool burst = false;
    if (!queue_.empty()) {
        next = queue_.front();
        queue_.pop_front();
    } else if (streaming_ && burstLeft_ > 0) {
        next = burst_;
        burst = true;
        --burstLeft_;
    } else {
        return;
    }
    writing_ = true;
    // The handler's copy of next keeps the buffer alive until the write completes.
    asio::async_write(
        socket_, asio::buffer(*next), [this, next, burst](const asio::error_code &error, size_t) {
            writing_ = false;
            if (error) {
                return;
            }
            // The count drops when a copy is started, so with burstRepeat 256 it is 0 only in the
            // last copy's handler. A stop request also zeroes it, hence the check of streaming_.
            if (burst && burstLeft_ == 0 && streaming_) {
                burstSent_ = true;
                if (attack_.scanAfterBurst) {
                    for (int block = 0; block < 8; ++block) {
                        queue_.push_back(
                            std::make_shared<const std::string>(blockNotification(block)));
                    }
                }
            }
            writeNext();
        });
}

void HostileTaviPeer::tick() {
    if (!streaming_ || attack_.trickle.empty() || trickled_ >= kMaxTrickles) {
        return;
    }
    // A client that stops reading does not make the queue grow.
    if (burstSent_ && queue_.size() < 4) {
        queue(std::make_shared<const std::string>(attack_.trickle));
        ++trickled_;
    }
    timer_.expires_after(kTrickleInterval);
    timer_.async_wait([this](const asio::error_code &error) {
        if (!error) {
            tick();
        }
    });
}
