#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "tools/tavi_sim/Announcement.h"
#include "tools/tavi_sim/BootloaderService.h"
#include "tools/tavi_sim/ControlChannel.h"
#include "tools/tavi_sim/Faults.h"
#include "tools/tavi_sim/Identity.h"
#include "tools/tavi_sim/ScanStreamer.h"
#include "tools/tavi_sim/ScannerService.h"
#include "tools/tavi_sim/Scene.h"
#include "tools/tavi_sim/SettingsStore.h"
#include "tools/tavi_sim/SimOptions.h"

namespace tavi_sim {

// A simulated newer-family scanner with its bootloader, on one I/O thread of its own. Tests
// run it in-process on ephemeral ports; quillon-tavi-sim wraps it for the shell.
class Simulator {
public:
    enum class Mode { Stopped, Scanner, Rebooting, Bootloader };

    explicit Simulator(SimOptions options);
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // Binds the scanner port (and the control port when asked) and starts the I/O thread.
    // Throws std::system_error when a port cannot be bound.
    void start();
    // Closes every socket and joins the I/O thread.
    void stop();

    uint16_t port() const { return port_.load(); }                      // scanner TCP port
    uint16_t bootloaderPort() const { return bootloaderPort_.load(); }  // known once entered
    uint16_t controlPort() const { return controlPort_.load(); }        // 0 when off
    Mode mode() const;
    // Waits until the simulator is in `mode`; false after the timeout.
    bool waitForMode(Mode mode, std::chrono::milliseconds timeout) const;
    int rebootCount() const { return rebootCount_.load(); }
    uint64_t blocksSent() const { return blocksSent_.load(); }

    // Runs one control command (the language of the control channel; "help" lists it) and
    // returns its one-line answer. Thread-safe.
    std::string command(const std::string &line);

    // Every request the scanner or bootloader received, oldest first, as "method", then the
    // params' "entry" and "value" (compact JSON) or, for firmware data, "content:<characters>",
    // separated by single spaces. For tests that check which requests a client sent.
    std::vector<std::string> requestLog() const;
    void clearRequestLog();

    Faults &faults() { return faults_; }
    SettingsStore &settings() { return settings_; }
    Identity &identity() { return identity_; }

    static const char *modeName(Mode mode);
    static std::string commandHelp();

private:
    std::string execute(const std::string &line);  // on the I/O thread
    void openScannerAndDatagrams();
    std::string moveAddress(const std::string &address);
    void openScanner();
    void openBootloader();
    void accept(asio::ip::tcp::acceptor &acceptor, bool bootloader);
    void addConnection(asio::ip::tcp::socket socket, bool bootloader);
    void closeConnections();
    void beginReboot(Mode target);
    void finishReboot(Mode target);
    void setMode(Mode mode);
    void announce();
    asio::ip::address_v4 bindAddress() const;
    asio::ip::address_v4 bootloaderBindAddress() const;

    SimOptions options_;
    Faults faults_;
    SettingsStore settings_;
    Identity identity_;
    Scene scene_;
    Announcement announcement_;

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::thread thread_;
    asio::ip::tcp::acceptor scannerAcceptor_;
    asio::ip::tcp::acceptor bootloaderAcceptor_;
    asio::ip::udp::socket udp_;
    asio::ip::udp::socket wrongUdp_;
    asio::steady_timer rebootTimer_;
    std::unique_ptr<ControlChannel> control_;

    std::atomic<unsigned> pointsPerBlock_;
    std::atomic<bool> raw_;
    std::atomic<bool> unthrottled_;
    std::atomic<uint64_t> blocksSent_{0};
    StreamContext streamContext_;
    ScannerService scanner_;
    BootloaderService bootloader_;
    std::set<std::shared_ptr<Connection>> connections_;

    std::atomic<uint16_t> port_{0};
    std::atomic<uint16_t> bootloaderPort_{0};
    std::atomic<uint16_t> controlPort_{0};
    std::atomic<int> rebootCount_{0};
    void logRequest(const rapidjson::Document &message);
    mutable std::mutex logMutex_;
    std::vector<std::string> requestLog_;
    mutable std::mutex modeMutex_;
    mutable std::condition_variable modeChanged_;
    Mode mode_ = Mode::Stopped;
};

}  // namespace tavi_sim
