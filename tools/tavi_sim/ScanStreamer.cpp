/*
 * Streams a scanner's measurement blocks to one client, as UDP datagrams or as JSON notifications
 * on its connection. A timer paces the blocks; when unthrottled, notifications are instead driven
 * by the connection's write queue running empty. Both ways end in sendBlock, which takes the data
 * from the scene or a replay, advances the simulated clock and applies the faults. The stream ends
 * itself when the connection is gone or the replay is over.
 */
#include "tools/tavi_sim/ScanStreamer.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "sdk/tavi/device/Base64.h"
#include "sdk/tavi/transport/Datagram.h"

namespace tavi_sim {
namespace {

constexpr unsigned kBlocksPerScan = 8;
constexpr size_t kMaxQueuedFrames = 64;  // a slow client loses blocks, as with a real scanner

}  // namespace

ScanStreamer::ScanStreamer(StreamContext &context, std::weak_ptr<Connection> connection, bool oob,
                           uint16_t targetPort)
    : context_(context),
      connection_(std::move(connection)),
      oob_(oob),
      targetPort_(targetPort),
      timer_(context.io) {}

std::chrono::microseconds ScanStreamer::blockPeriod() const {
    if (replay_) {
        return replay_->blockPeriod();
    }
    int hz = context_.settings.effectiveInt("scan.frequency");
    if (hz < 1)
        hz = 1;
    // At 15 Hz this is 1000000 / (15 * 8) = 8333 microseconds, rounded down.
    return std::chrono::microseconds(1000000 / (hz * kBlocksPerScan));
}

void ScanStreamer::start() {
    running_ = true;
    counterStart_ = context_.options.timestampStart;
    // Both fault counters are totals, so their present values are the baseline: restarts and jumps
    // from before this stream do not affect it.
    restartsSeen_ = context_.faults.clockRestarts.load();
    jumpSeen_ = context_.faults.clockJumpTicks.load();
    if (!context_.options.replayFile.empty()) {
        replay_ = std::make_unique<Replay>();
        if (!replay_->open(context_.options.replayFile, context_.options.replayLoop,
                           context_.options.replayTopic)) {
            running_ = false;  // checked at start-up; gone or changed since
            return;
        }
    }
    next_ = std::chrono::steady_clock::now();
    if (context_.unthrottled.load() && !oob_) {
        if (auto connection = connection_.lock()) {
            // The connection stores this handler, so a shared pointer here would let it keep the
            // streamer alive. The first pump below is needed because the handler runs only after a
            // write completes.
            std::weak_ptr<ScanStreamer> weak = shared_from_this();
            connection->setDrainedHandler([weak] {
                if (auto self = weak.lock())
                    self->pump();
            });
        }
        pump();
    }
    schedule();
}

void ScanStreamer::stop() {
    running_ = false;
    timer_.cancel();
    if (auto connection = connection_.lock()) {
        connection->setDrainedHandler(nullptr);
    }
}

void ScanStreamer::schedule() {
    if (context_.unthrottled.load()) {
        // Datagrams: one scan per short tick; notifications are pumped by the drained
        // handler, the timer only restarts the pump after a stall.
        timer_.expires_after(std::chrono::microseconds(oob_ ? 250 : 5000));
    } else {
        timer_.expires_at(next_);
    }
    auto self = shared_from_this();
    timer_.async_wait([self](const asio::error_code &error) { self->onTimer(error); });
}

void ScanStreamer::onTimer(const asio::error_code &error) {
    // Cancelling cannot recall a completion that is already queued without an error, so running_
    // is checked as well.
    if (error || !running_)
        return;
    if (context_.unthrottled.load() && !oob_) {
        pump();
    } else if (context_.unthrottled.load()) {
        for (unsigned i = 0; i < kBlocksPerScan; ++i)
            sendBlock();  // one scan per tick
    } else {
        sendBlock();
        // Counted from the previous deadline, not from now, so small delays do not add up: a late
        // block is followed by earlier ones until the pace is regained.
        next_ += blockPeriod();
        const auto now = std::chrono::steady_clock::now();
        if (now - next_ > std::chrono::seconds(1)) {
            next_ = now;  // fell far behind (debugger, loaded machine): resynchronise
        }
    }
    if (running_)
        schedule();
}

void ScanStreamer::pump() {
    auto connection = connection_.lock();
    // Keeps up to four frames queued. Without the stall test the loop would spin, because a
    // stalled sendBlock queues nothing and the count never reaches four.
    while (running_ && connection && connection->isOpen() && connection->pendingWrites() < 4 &&
           !context_.faults.stall.load()) {
        sendBlock();
    }
}

uint32_t ScanStreamer::nextTimestamp() {
    const unsigned restarts = context_.faults.clockRestarts.load();
    if (restarts != restartsSeen_) {
        restartsSeen_ = restarts;
        counterOriginNs_ = deviceNs_;
        counterStart_ = 0;
    }
    const uint32_t jump = context_.faults.clockJumpTicks.load();
    // Only the change since the last call is added: a total going from 500 to 800 moves the
    // counter by 300. Coming after the restart, a jump seen in the same call still counts.
    counterStart_ += jump - jumpSeen_;
    jumpSeen_ = jump;
    const double ticks =
        static_cast<double>(deviceNs_ - counterOriginNs_) / context_.options.timestampNsPerTick;
    // Going through 64 bits makes the counter wrap at 2^32; converting a larger double straight to
    // uint32_t would be undefined.
    return counterStart_ + static_cast<uint32_t>(static_cast<uint64_t>(ticks));
}

void ScanStreamer::sendBlock() {
    auto connection = connection_.lock();
    if (!connection || !connection->isOpen()) {
        running_ = false;
        return;
    }
    const unsigned block = static_cast<unsigned>(blockCount_ % kBlocksPerScan);
    if (replay_ && block == 0 && !replay_->nextScan()) {
        running_ = false;  // the recording is over: the stream stops, as a stalled scanner
        return;
    }
    const uint64_t period = static_cast<uint64_t>(blockPeriod().count()) * 1000;
    const uint64_t scan = blockCount_ / kBlocksPerScan;
    // A replay keeps the stream's own clock: recorded timestamps restart at every loop and
    // jitter with the recorded arrival times.
    const double seconds = static_cast<double>(deviceNs_) * 1e-9;
    uint32_t timestamp = nextTimestamp();
    // All blocks of a scan then carry the stamp of block 0, so a clock fault in mid-scan shows
    // only from the next scan on.
    if (context_.options.timestampPerScan) {
        if (block == 0) {
            scanTimestamp_ = timestamp;
        }
        timestamp = scanTimestamp_;
    }
    // Advanced before the fault checks, so a withheld block still uses up its number and its time,
    // and the client sees a gap rather than a late block.
    ++blockCount_;
    deviceNs_ += period;
    if (context_.faults.stall.load() ||
        (context_.faults.trickle.load() && block == kBlocksPerScan - 1)) {
        return;
    }

    const unsigned points = replay_ ? replay_->pointsPerBlock() : context_.pointsPerBlock.load();
    // Room for 288 points, which the points per block must not exceed.
    uint16_t ranges[288];
    uint8_t intensities[288];
    if (replay_) {
        replay_->block(block, ranges, intensities);
    } else {
        context_.scene.render(seconds, scan, block, points, ranges, intensities);
    }

    if (oob_) {
        const auto datagram =
            tavi_sdk::encodeDatagram(static_cast<uint8_t>(block), timestamp, ranges, intensities,
                                     static_cast<uint16_t>(points));
        auto &socket = context_.faults.wrongPort.load() ? context_.wrongUdp : context_.udp;
        asio::error_code ignored;
        socket.send_to(asio::buffer(datagram),
                       asio::ip::udp::endpoint(connection->remoteAddress(), targetPort_), 0,
                       ignored);
        context_.blocksSent.fetch_add(1);
        return;
    }
    // The block is dropped after the clock has moved on, and it is not counted in blocksSent.
    if (connection->pendingWrites() >= kMaxQueuedFrames) {
        return;
    }

    uint8_t rangeBytes[2 * 288];
    for (unsigned i = 0; i < points; ++i) {
        // Low byte first, whatever the host's byte order: 0x1234 is sent as 34 12.
        rangeBytes[2 * i] = static_cast<uint8_t>(ranges[i]);
        rangeBytes[2 * i + 1] = static_cast<uint8_t>(ranges[i] >> 8);
    }
    const bool raw = context_.raw.load();
    std::string intensityText;
    if (raw) {
        uint8_t rawBytes[2 * 288];
        for (unsigned i = 0; i < points; ++i) {
            // The intensity sits above the low four bits of the range: intensity 200 and range
            // 1001 give 3200 + 9 = 3209, sent as bytes 89 0C in hex.
            const uint16_t value = static_cast<uint16_t>((intensities[i] << 4) | (ranges[i] & 15));
            rawBytes[2 * i] = static_cast<uint8_t>(value);
            rawBytes[2 * i + 1] = static_cast<uint8_t>(value >> 8);
        }
        intensityText = tavi_sdk::base64Encode(rawBytes, 2 * points);
    } else {
        intensityText = tavi_sdk::base64Encode(intensities, points);
    }
    const std::string rangeText = tavi_sdk::base64Encode(rangeBytes, 2 * points);

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("jsonrpc");
    writer.String("2.0");
    writer.Key("method");
    writer.String("notification/laserScan");
    writer.Key("params");
    writer.StartObject();
    writer.Key("block");
    writer.Uint(block);
    writer.Key("timestamp");
    writer.Uint(timestamp);
    writer.Key("raw");
    writer.Bool(raw);
    writer.Key("layers");
    writer.StartArray();
    if (static_cast<int>(block) == context_.faults.nullLayerBlock.load()) {
        writer.Null();
    } else {
        writer.StartObject();
        writer.Key("ranges");
        writer.String(rangeText.c_str(), static_cast<rapidjson::SizeType>(rangeText.size()));
        // Read once, so that a change from another thread cannot leave a key without its value.
        const int mode = context_.faults.intensities.load();
        if (mode != Faults::Absent) {
            writer.Key("intensities");
        }
        if (mode == Faults::Null) {
            writer.Null();
        } else if (mode == Faults::Sent) {
            writer.String(intensityText.c_str(),
                          static_cast<rapidjson::SizeType>(intensityText.size()));
        }
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    writer.EndObject();
    connection->sendBody(std::string(buffer.GetString(), buffer.GetSize()));
    context_.blocksSent.fetch_add(1);
}

}  // namespace tavi_sim
