/*
 * Sends simulated scan packets over UDP from a chain of one-shot timer waits, each of which sends
 * at most one packet and arms the next. A whole revolution of codes is loaded at block 0, from the
 * room or the recording, and the other blocks are slices of it. Faults and the destination are
 * read afresh from the shared state for each packet, under its mutex.
 */
#include "tools/orva20_sim/ScanStreamer.h"

#include <stdexcept>

#include <asio/buffer.hpp>

#include "tools/orva20_sim/Faults.h"

namespace orva20_sim {

using asio::ip::udp;
using Clock = std::chrono::steady_clock;

namespace {
constexpr int kBlocks = 24;  // packets per revolution
}

// `config` and `state` are held by reference, so both must outlive the streamer.
ScanStreamer::ScanStreamer(asio::io_context &io, DeviceState &state, const SimulatorConfig &config)
    : config_(config), state_(state), socket_(io), timer_(io), scene_(config.roomPose) {}

void ScanStreamer::open(const asio::ip::address_v4 &bindAddress) {
    socket_.open(udp::v4());
    socket_.set_option(asio::socket_base::broadcast(true));
    socket_.bind(udp::endpoint(bindAddress, 0));
}

void ScanStreamer::start() {
    if (!config_.replayFile.empty()) {
        replay_ = std::make_unique<Replay>();
        if (!replay_->open(config_.replayFile, config_.replayLoop, config_.replayTopic)) {
            // open() only reports failure, so check() is run to get the reason as text.
            throw std::runtime_error(Replay::check(config_.replayFile, config_.replayTopic));
        }
    }
    started_ = Clock::now();
    nextScan_ = started_;
    schedule();
}

void ScanStreamer::close() {
    asio::error_code ignored;
    socket_.close(ignored);
}

void ScanStreamer::schedule() {
    const auto interval =
        replay_ ? std::chrono::duration_cast<Clock::duration>(replay_->packetPeriod())
                : std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double>(1.0 / (config_.scanRate * kBlocks)));
    // Counts from the previous deadline, not from now, so late wakeups do not add up to a slower
    // rate. At 10 revolutions per second the interval is 1/240 s, about 4.17 ms.
    nextScan_ += interval;
    const auto now = Clock::now();
    if (now - nextScan_ > interval * kBlocks) {
        nextScan_ = now;  // fell behind by a revolution: do not burst to catch up
    }
    timer_.expires_at(nextScan_);
    // The handler holds a bare `this`, so the streamer must outlive any pending wait. An error,
    // such as a cancelled wait, ends the chain because nothing is armed again.
    timer_.async_wait([this](const asio::error_code &ec) {
        if (ec) {
            return;
        }
        sendPacket();
        schedule();
    });
}

// Packets are made (and counted for the block index) even while the stream is off or stalled,
// so that a resumed stream carries on where the revolution is now.
void ScanStreamer::sendPacket() {
    const unsigned points = replay_ ? replay_->pointsPerPacket() : config_.pointsPerPacket;
    const auto now = Clock::now();
    orva20_sdk::ScanFields fields;
    if (!nextPacket(std::chrono::duration<double>(now - started_).count(), fields)) {
        return;
    }

    udp::endpoint to;
    SimulatorFaults faults;
    std::uint64_t serial;
    {
        // The lock covers only this snapshot, not the encoding or the send, so other threads are
        // not held up by the network.
        std::lock_guard<std::mutex> lock(state_.mutex);
        if (!state_.streaming || state_.faults.stallStream || state_.silentAt(now) ||
            (state_.faults.trickleStream && fields.blockIndex == kBlocks - 1)) {
            return;
        }
        faults = state_.faults;
        to = udp::endpoint(asio::ip::address_v4(state_.settings.currentPeer),
                           state_.settings.active.dataPort);
        // The number this packet will have once counted. With invalidScanEvery = 3, packets 3, 6
        // and 9 are spoiled; packets held back above use up no number.
        serial = state_.scanPacketsSent + 1;
    }
    std::vector<std::uint8_t> bytes = orva20_sdk::encodeScanPacket(fields);
    if (faults.invalidScanEvery != 0 && serial % faults.invalidScanEvery == 0) {
        spoilScanPacket(bytes, faults.invalidScanKind, points);
    }
    asio::error_code ignored;
    socket_.send_to(asio::buffer(bytes), to, 0, ignored);
    std::lock_guard<std::mutex> lock(state_.mutex);
    state_.countScanPacket();
}

bool ScanStreamer::nextPacket(double seconds, orva20_sdk::ScanFields &fields) {
    const unsigned points = replay_ ? replay_->pointsPerPacket() : config_.pointsPerPacket;
    const int block = static_cast<int>(packetCounter_ % kBlocks);
    // A revolution is sampled (or read) whole at its first packet; the rest cut it up.
    if (block == 0 && replay_) {
        // The counter stays put at the end of the recording, so each later tick comes back to
        // block 0 and the flag stops it from reading the player again.
        if (replayOver_ || !replay_->nextScan()) {
            replayOver_ = true;  // the recording is over: the stream stops
            return false;
        }
        revolution_ = replay_->codes();
    } else if (block == 0) {
        scene_.sample(seconds, static_cast<std::size_t>(kBlocks) * points, revolution_);
    }
    fields.blockIndex = static_cast<std::uint8_t>(block);
    fields.word4 = static_cast<std::uint16_t>(packetCounter_ / kBlocks);
    fields.word6 = static_cast<std::uint32_t>(seconds * 1000.0);
    // With 64 points, packet 50 is block 2 of revolution 2 and takes codes 128 to 191.
    // `revolution_` must hold 24 * points codes.
    fields.ranges.assign(revolution_.begin() + block * points,
                         revolution_.begin() + (block + 1) * points);
    ++packetCounter_;
    return true;
}

}  // namespace orva20_sim
