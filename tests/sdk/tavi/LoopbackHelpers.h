#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <asio.hpp>

#include "tests/core/SimulatorPorts.h"

namespace tavi_test {

// Collects values handed over by another thread; wait() blocks until one is there.
template <typename T>
class Inbox {
public:
    void push(T value) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.push_back(std::move(value));
        }
        condition_.notify_all();
    }
    bool wait(T &out, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!condition_.wait_for(lock, timeout, [&] { return !items_.empty(); }))
            return false;
        out = std::move(items_.front());
        items_.pop_front();
        return true;
    }
    size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    std::deque<T> items_;
};

using ::freeUdpPort;  // a UDP port that is free and stays so until the test binds it

using ::closedTcpPort;  // a TCP port where nothing listens

// A listening socket on 127.0.0.1 whose accept queue is full, so that a further connect gets
// no answer at all: the local stand-in for an address where nothing answers.
class FullBacklogServer {
public:
    FullBacklogServer() : acceptor_(io_) {
        const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
        acceptor_.open(endpoint.protocol());
        acceptor_.bind(endpoint);
        acceptor_.listen(0);
        port_ = acceptor_.local_endpoint().port();
        for (int i = 0; i < 16 && !saturated_; ++i) {
            auto socket = std::make_unique<asio::ip::tcp::socket>(io_);
            auto done = std::make_shared<bool>(false);
            socket->async_connect(acceptor_.local_endpoint(),
                                  [done](const asio::error_code &) { *done = true; });
            io_.restart();
            io_.run_for(std::chrono::milliseconds(300));
            saturated_ = !*done;
            fillers_.push_back(std::move(socket));
        }
        for (auto &socket : fillers_) {
            asio::error_code ignored;
            socket->close(ignored);  // a pending connect's handler is dropped with io_
        }
        // The closed fillers stay in the accept queue until accepted, which never happens.
    }
    ~FullBacklogServer() {
        asio::error_code ignored;
        acceptor_.close(ignored);
    }
    bool saturated() const { return saturated_; }
    uint16_t port() const { return port_; }

private:
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::vector<std::unique_ptr<asio::ip::tcp::socket>> fillers_;
    uint16_t port_ = 0;
    bool saturated_ = false;
};

}  // namespace tavi_test
