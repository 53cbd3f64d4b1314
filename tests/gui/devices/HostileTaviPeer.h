#pragma once

// A newer-family scanner that misbehaves on purpose, on loopback, for the robustness tests
// of the device list item. It runs its own thread, so it keeps sending while the GUI thread
// is blocked.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

// What a hostile newer-family scanner sends once streaming has been started.
struct TaviAttack {
    std::string burst;  // sent burstRepeat times in a row
    size_t burstRepeat = 0;
    bool scanAfterBurst = false;  // then one complete, valid scan (blocks 0 to 7)
    std::string trickle;          // then this every 20 ms until the stop request (or 15 s)
};

// A newer-family scanner on 127.0.0.1 (ephemeral port): answers the requests of open and of
// starting and stopping the stream ("transport.oob.enabled" is false, so scans come as
// notifications), and once streaming was started runs its attack.
class HostileTaviPeer {
public:
    explicit HostileTaviPeer(TaviAttack attack);
    ~HostileTaviPeer();

    uint16_t port() const { return port_; }
    bool burstSent() const { return burstSent_.load(); }
    int trickled() const { return trickled_.load(); }
    bool stopReceived() const { return stopReceived_.load(); }

    // A framed "notification/laserScan" carrying `block` with a few points.
    static std::string blockNotification(int block);

private:
    void accept();
    void read();
    void onLine(const std::string &line);
    void queue(std::shared_ptr<const std::string> bytes);
    void writeNext();
    void tick();

    TaviAttack attack_;
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    std::thread thread_;
    uint16_t port_ = 0;

    std::array<char, 4096> area_{};
    std::string input_;
    std::deque<std::shared_ptr<const std::string>> queue_;
    std::shared_ptr<const std::string> burst_;
    bool writing_ = false;
    bool streaming_ = false;
    size_t burstLeft_ = 0;

    std::atomic<bool> burstSent_{false};
    std::atomic<bool> stopReceived_{false};
    std::atomic<int> trickled_{0};
};
