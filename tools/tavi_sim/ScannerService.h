/*
 * Keeps one streamer per streaming connection and answers requests through references to state
 * owned elsewhere, which has to outlive this object. Requests enter at handle(), closed
 * connections at connectionClosed(), and a reboot goes out through the hooks and comes back as
 * stopAllStreams().
 */
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "tools/tavi_sim/Connection.h"
#include "tools/tavi_sim/Identity.h"
#include "tools/tavi_sim/Rpc.h"
#include "tools/tavi_sim/ScanStreamer.h"

namespace tavi_sim {

// Answers the running scanner's methods: settings, calibration, queries, streaming, reboots.
// On the simulator's I/O thread.
class ScannerService {
public:
    // An empty hook is skipped, and the request then has no effect.
    struct Hooks {
        std::function<void()> reboot;              // "device/reboot"
        std::function<void()> rebootToBootloader;  // "device/rebootToBootloader"
    };

    ScannerService(StreamContext &streams, SettingsStore &settings, const Identity &identity,
                   const Faults &faults, Hooks hooks);

    void handle(Connection &connection, rapidjson::Document &document);
    // Ends the stream of a connection that went away.
    void connectionClosed(Connection &connection);
    // Also restarts the uptime clock.
    void stopAllStreams();
    size_t streamCount() const { return streams_.size(); }

private:
    void settingsGet(Connection &connection, const Request &request, bool calibration);
    void settingsSet(Connection &connection, const Request &request, bool calibration);
    void queryInfo(Connection &connection, const Request &request);
    void startStreaming(Connection &connection, const Request &request);
    void stopStreaming(Connection &connection, const Request &request);
    // On false the error answer has already been sent.
    bool entryAllowed(Connection &connection, const Request &request, const std::string &entry,
                      bool calibration);

    StreamContext &streamContext_;
    SettingsStore &settings_;
    const Identity &identity_;
    const Faults &faults_;
    Hooks hooks_;
    // A stale key would make a new connection at the same address look as if it were streaming
    // already.
    std::map<Connection *, std::shared_ptr<ScanStreamer>> streams_;
    std::chrono::steady_clock::time_point bootTime_ = std::chrono::steady_clock::now();
};

}  // namespace tavi_sim
