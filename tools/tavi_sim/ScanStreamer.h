#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include <asio.hpp>

#include "tools/tavi_sim/Connection.h"
#include "tools/tavi_sim/Faults.h"
#include "tools/tavi_sim/Replay.h"
#include "tools/tavi_sim/Scene.h"
#include "tools/tavi_sim/SettingsStore.h"
#include "tools/tavi_sim/SimOptions.h"

namespace tavi_sim {

// What every stream of the simulator shares; owned by the Simulator.
struct StreamContext {
    asio::io_context &io;
    const Scene &scene;
    const Faults &faults;
    const SettingsStore &settings;
    asio::ip::udp::socket &udp;       // bound to the scanner's TCP port number
    asio::ip::udp::socket &wrongUdp;  // bound to another port, for the wrong-port fault
    std::atomic<unsigned> &pointsPerBlock;
    std::atomic<bool> &raw;
    std::atomic<bool> &unthrottled;
    std::atomic<uint64_t> &blocksSent;
    const SimOptions &options;  // the replay file
};

// The scan stream of one connection: 8 blocks per scan at "scan.frequency" Hz, as
// notifications on the connection or as datagrams to the client's target port.
class ScanStreamer : public std::enable_shared_from_this<ScanStreamer> {
public:
    ScanStreamer(StreamContext &context, std::weak_ptr<Connection> connection, bool oob,
                 uint16_t targetPort);

    void start();
    void stop();

private:
    void schedule();
    void onTimer(const asio::error_code &error);
    void pump();
    void sendBlock();
    std::chrono::microseconds blockPeriod() const;

    StreamContext &context_;
    std::weak_ptr<Connection> connection_;
    bool oob_;
    uint16_t targetPort_;
    asio::steady_timer timer_;
    std::chrono::steady_clock::time_point next_;
    bool running_ = false;
    uint64_t blockCount_ = 0;
    uint32_t nextTimestamp();

    uint64_t deviceNs_ = 0;         // the scanner's time since the stream started
    uint64_t counterOriginNs_ = 0;  // when the counter read counterStart_
    uint32_t counterStart_ = 0;
    unsigned restartsSeen_ = 0;
    uint32_t jumpSeen_ = 0;
    uint32_t scanTimestamp_ = 0;
    std::unique_ptr<Replay> replay_;  // null: the synthetic room
};

}  // namespace tavi_sim
