/*
 * Answers the requests that arrive on a scanner connection and keeps one scan stream per streaming
 * connection. handle() passes a request through admitRequest() and then picks a handler by method
 * name; the handlers read or change the shared SettingsStore, describe the Identity, or start and
 * stop a ScanStreamer. Streams are held in streams_ under the address of their Connection, so
 * connectionClosed() has to run before that object goes away. Nothing here takes a lock, so the
 * calls have to come from one thread. Reboots are handed to the hooks, since the listeners and
 * connections belong to the owner.
 */
#include "tools/tavi_sim/ScannerService.h"

#include <cmath>

namespace tavi_sim {

ScannerService::ScannerService(StreamContext &streams, SettingsStore &settings,
                               const Identity &identity, const Faults &faults, Hooks hooks)
    : streamContext_(streams),
      settings_(settings),
      identity_(identity),
      faults_(faults),
      hooks_(std::move(hooks)) {}

// An empty result of admitRequest() ends the request here. The calibration methods share the
// settings handlers, told apart by the last argument, which entryAllowed() compares with the
// entry.
void ScannerService::handle(Connection &connection, rapidjson::Document &document) {
    const std::optional<Request> admitted = admitRequest(connection, document, faults_);
    if (!admitted)
        return;
    const Request &request = *admitted;
    const std::string &method = request.method;
    if (method == "settings/get") {
        settingsGet(connection, request, false);
    } else if (method == "settings/set") {
        settingsSet(connection, request, false);
    } else if (method == "calibration/get") {
        settingsGet(connection, request, true);
    } else if (method == "calibration/set") {
        settingsSet(connection, request, true);
    } else if (method == "settings/persist") {
        // Copies the running settings to the persisted ones, so they survive the reload of the
        // next reboot.
        settings_.persist();
        sendResult(connection, request, rapidjson::Value(true));
    } else if (method == "device/queryInfo") {
        queryInfo(connection, request);
    } else if (method == "scan/startStreaming") {
        startStreaming(connection, request);
    } else if (method == "scan/stopStreaming") {
        stopStreaming(connection, request);
    } else if (method == "device/reboot") {
        // Not answered: the device goes down at once.
        if (hooks_.reboot)
            hooks_.reboot();
    } else if (method == "device/rebootToBootloader") {
        // An empty hook makes the request a no-op, again without an answer.
        if (hooks_.rebootToBootloader)
            hooks_.rebootToBootloader();
    } else {
        sendError(connection, request, kMethodNotFound, "Method not found");
    }
}

// Sends the error itself when it returns false, so a caller just returns and must not answer a
// second time.
bool ScannerService::entryAllowed(Connection &connection, const Request &request,
                                  const std::string &entry, bool calibration) {
    const bool isCalibration = entry == "calibration.enabled";
    // Calibration has its own pair of methods: "settings/get" for "calibration.enabled" fails here
    // (true != false), and so does "calibration/get" for any other entry. The client sees the same
    // error as for a name that does not exist.
    if (!settings_.has(entry) || isCalibration != calibration) {
        sendError(connection, request, kInvalidParams, "Unknown entry");
        return false;
    }
    if (settings_.vendorOnly(entry) && !request.vendor) {
        sendError(connection, request, kInvalidParams, "Entry needs vendor access");
        return false;
    }
    return true;
}

void ScannerService::settingsGet(Connection &connection, const Request &request, bool calibration) {
    const std::string entry = request.entry();
    if (!entryAllowed(connection, request, entry, calibration))
        return;
    rapidjson::Document value;
    // The document is its own allocator, so the text of an address stays valid until the result
    // has been sent.
    settings_.get(entry, value, value.GetAllocator());
    sendResult(connection, request, value);
}

void ScannerService::settingsSet(Connection &connection, const Request &request, bool calibration) {
    const std::string entry = request.entry();
    if (!entryAllowed(connection, request, entry, calibration))
        return;
    const rapidjson::Value *value = request.param("value");
    if (value == nullptr) {
        sendError(connection, request, kInvalidParams, "Missing value");
        return;
    }
    // set() returns 0 on success, so the branch is entered with the error code to pass on; the old
    // value is then still in place.
    if (const int code = settings_.set(entry, *value)) {
        sendError(connection, request, code, "Invalid value");
        return;
    }
    sendResult(connection, request, rapidjson::Value(true));
}

void ScannerService::queryInfo(Connection &connection, const Request &request) {
    const std::string entry = request.entry();
    rapidjson::Document result;
    // The string is copied into the result's allocator because the source may be a temporary
    // returned by the identity.
    auto text = [&](const std::string &s) {
        result.SetString(s.c_str(), static_cast<rapidjson::SizeType>(s.size()),
                         result.GetAllocator());
    };
    const bool streaming = streams_.count(&connection) != 0;
    // Counted from bootTime_, which stopAllStreams() resets; here it just drives the motor wobble.
    const double uptime =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - bootTime_).count();
    if (entry == "version.firmware") {
        text(identity_.firmwareVersion());
    } else if (entry == "version.hardware") {
        text(identity_.hardwareVersion());
    } else if (entry == "identity.model") {
        text(identity_.model());
    } else if (entry == "identity.serial") {
        text(identity_.serial());
    } else if (entry == "status.state") {
        // A stream of another connection counts too: a client that does not stream itself still
        // reads "scanning" while someone else does.
        text(streaming || !streams_.empty() ? "scanning" : "idle");
    } else if (entry == "status.motorFrequency") {
        // The motor runs at the scan frequency with a little wobble.
        const double hz = settings_.effectiveInt("scan.frequency");
        // With 15 Hz in effect the answer moves between 14.996 and 15.004, one swing taking about
        // 3.7 s (2 pi / 1.7).
        result.SetDouble(hz + 0.004 * std::sin(uptime * 1.7));
    } else {
        sendError(connection, request, kInvalidParams, "Unknown entry");
        return;
    }
    sendResult(connection, request, result);
}

// A second start on a connection that already streams is answered with true and changes nothing,
// so new transport settings need a stop and a start.
void ScannerService::startStreaming(Connection &connection, const Request &request) {
    // The transport settings are taken when streaming starts; the frequency in effect (it
    // changes with a reboot) is read for every block.
    if (streams_.count(&connection) == 0) {
        const bool oob = settings_.boolValue("transport.oob.enabled");
        const auto port = static_cast<uint16_t>(settings_.intValue("transport.oob.targetPort"));
        auto streamer = std::make_shared<ScanStreamer>(streamContext_,
                                                       connection.shared_from_this(), oob, port);
        // Registered before the answer goes out, so the stream can be found and stopped from here
        // on.
        streams_[&connection] = streamer;
        // Answer first so that the response precedes the first block.
        sendResult(connection, request, rapidjson::Value(true));
        streamer->start();
        return;
    }
    sendResult(connection, request, rapidjson::Value(true));
}

// Stopping without a stream is answered with true as well, so clients may repeat the request.
void ScannerService::stopStreaming(Connection &connection, const Request &request) {
    const auto it = streams_.find(&connection);
    if (it != streams_.end()) {
        it->second->stop();
        streams_.erase(it);
    }
    sendResult(connection, request, rapidjson::Value(true));
}

// Drops the stream without an answer. The key is a bare address that a later Connection could get
// again, so a stale entry would make startStreaming() believe the new client already streams.
void ScannerService::connectionClosed(Connection &connection) {
    const auto it = streams_.find(&connection);
    if (it != streams_.end()) {
        it->second->stop();
        streams_.erase(it);
    }
}

// Also restarts the uptime, as a reboot does; the streamers are stopped before the map lets go of
// them.
void ScannerService::stopAllStreams() {
    for (auto &entry : streams_)
        entry.second->stop();
    streams_.clear();
    bootTime_ = std::chrono::steady_clock::now();
}

}  // namespace tavi_sim
