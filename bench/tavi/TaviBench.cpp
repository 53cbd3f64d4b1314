// Decoding cost of scan blocks and loopback throughput against the simulator.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "sdk/tavi/device/Base64.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/device/ScanDecoder.h"
#include "sdk/tavi/transport/Datagram.h"
#include "sdk/tavi/transport/Frame.h"
#include "sdk/tavi/transport/NetworkLocation.h"
#include "sdk/tavi/transport/ScanNotification.h"
#include "tools/tavi_sim/Scene.h"
#include "tools/tavi_sim/Simulator.h"

namespace {

// Points in one block. In the JSON form this makes 576 range bytes and 288 intensity bytes, which
// Base64 turns into 768 and 384 characters.
constexpr unsigned kPoints = 288;

// Both vectors are sized before the call because render() gets bare pointers and a count, so it
// cannot grow them.
void sceneBlock(std::vector<uint16_t> &ranges, std::vector<uint8_t> &intensities) {
    ranges.resize(kPoints);
    intensities.resize(kPoints);
    tavi_sim::Scene().render(1.0, 0, 3, kPoints, ranges.data(), intensities.data());
}

// One framed "notification/laserScan" line of 288 points, CR LF included.
std::string notificationLine() {
    std::vector<uint16_t> ranges;
    std::vector<uint8_t> intensities;
    sceneBlock(ranges, intensities);
    std::vector<uint8_t> rangeBytes(2 * kPoints);
    // Shifts put the low byte first whatever the host's byte order: a range of 0x1234 becomes
    // 0x34, 0x12.
    for (unsigned i = 0; i < kPoints; ++i) {
        rangeBytes[2 * i] = static_cast<uint8_t>(ranges[i]);
        rangeBytes[2 * i + 1] = static_cast<uint8_t>(ranges[i] >> 8);
    }
    const std::string r = tavi_sdk::base64Encode(rangeBytes.data(), rangeBytes.size());
    const std::string i = tavi_sdk::base64Encode(intensities.data(), intensities.size());
    // The Base64 text can be pasted between the quotes as it is, since its alphabet has no quote
    // or backslash that JSON would need escaped.
    const std::string body =
        R"({"jsonrpc":"2.0","method":"notification/laserScan","params":{"block":3,"timestamp":123456,"raw":false,"layers":[{"ranges":")" +
        r + R"(","intensities":")" + i + R"("}]}})";
    return tavi_sdk::encodeFrame(body);
}

void BM_NotificationBlock(benchmark::State &state) {
    const std::string line = notificationLine();
    tavi_sdk::FrameReader reader;
    tavi_sdk::ScanBlock block;
    std::vector<uint8_t> scratch;
    // The reader, block and scratch buffer live across iterations, so memory they keep is reused
    // as in a long stream, while the JSON document is built and destroyed in each pass and its
    // cost is part of the result.
    for (auto _ : state) {
        // One whole line goes in and one message is taken out per pass, so input does not pile up
        // in the reader.
        reader.append(line.data(), line.size());
        rapidjson::Document message;
        if (reader.next(message) != tavi_sdk::FrameStatus::Message ||
            tavi_sdk::decodeLaserScanNotification(message, block, scratch) != tavi_sdk::RESULT_OK) {
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            state.SkipWithError("decode failed");
            break;
        }
        // Makes the decoded ranges count as used, so that the optimizer cannot drop the work being
        // timed.
        benchmark::DoNotOptimize(block.layers[0].ranges.data());
    }
    state.SetItemsProcessed(state.iterations());
    // Counts framed bytes, with the Base64 and CR LF included, so the rate is that of the wire and
    // not of the decoded samples.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
    state.counters["bytes/block"] = static_cast<double>(line.size());
}
BENCHMARK(BM_NotificationBlock);

// The same block as the transport now reads it: without a document.
void BM_PlainNotificationBlock(benchmark::State &state) {
    const std::string line = notificationLine();
    tavi_sdk::FrameReader reader;
    tavi_sdk::ScanBlock block;
    std::vector<uint8_t> scratch;
    for (auto _ : state) {
        reader.append(line.data(), line.size());
        rapidjson::Document message;
        tavi_sdk::ScanNotification scan;
        // Passing &scan lets the reader answer ScanNotification. A plain Message counts as a
        // failure here, so the run cannot quietly time the document path instead.
        if (reader.next(message, &scan) != tavi_sdk::FrameStatus::ScanNotification ||
            tavi_sdk::decodeLaserScanNotification(scan, block, scratch) != tavi_sdk::RESULT_OK) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(block.layers[0].ranges.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_PlainNotificationBlock);

void BM_DatagramBlock(benchmark::State &state) {
    std::vector<uint16_t> ranges;
    std::vector<uint8_t> intensities;
    sceneBlock(ranges, intensities);
    // Encoded once, outside the timed loop. Block 3, timestamp 123456 and the scene are those of
    // the JSON line, so the decoders are compared on the same content.
    const auto datagram =
        tavi_sdk::encodeDatagram(3, 123456, ranges.data(), intensities.data(), kPoints);
    tavi_sdk::ScanBlock block;
    for (auto _ : state) {
        // The check is timed together with the decoding, and a datagram that fails it is not
        // decoded.
        if (!tavi_sdk::checkDatagram(datagram.data(), datagram.size()) ||
            tavi_sdk::decodeDatagram(datagram.data(), datagram.size(), block) !=
                tavi_sdk::RESULT_OK) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(block.layers[0].ranges.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes/block"] = static_cast<double>(datagram.size());
}
BENCHMARK(BM_DatagramBlock);

// Scans per second through readScanBlock with the simulator streaming as fast as it can:
// range(0) = 0 notifications, 1 datagrams.
void BM_LoopbackScans(benchmark::State &state) {
    const bool oob = state.range(0) == 1;
    tavi_sim::SimOptions options;
    options.port = 0;
    options.bootloaderPort = 0;
    options.unthrottled = true;
    options.oobEnabled = oob;
    if (oob) {
        // Binding to port 0 lets the system pick a free UDP port. The inner scope closes the probe
        // before the simulator starts, so that the number is free again for the stream.
        asio::io_context io;
        asio::ip::udp::socket probe(io,
                                    asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), 0));
        options.oobTargetPort = probe.local_endpoint().port();
    }
    tavi_sim::Simulator sim(options);
    sim.start();
    // The port was left at 0 in the options, so it is asked from the simulator after start().
    tavi_sdk::Device device(tavi_sdk::NetworkLocation::fromHostOrder(0x7F000001, sim.port()));
    if (device.open() != tavi_sdk::RESULT_OK || device.startStreaming() != tavi_sdk::RESULT_OK) {
        state.SkipWithError("cannot stream from the simulator");
        return;
    }
    tavi_sdk::ScanBlock block;
    int64_t blocks = 0;
    for (auto _ : state) {
        // Eight blocks make one iteration, so the reported time is that of a whole scan.
        for (int b = 0; b < 8; ++b) {
            if (device.readScanBlock(block) != tavi_sdk::RESULT_OK) {
                state.SkipWithError("read failed");
                break;
            }
            ++blocks;
        }
    }
    device.stopStreaming();
    device.close();
    // Read after the stream has ended. Blocks sent but never read lower the ratio: 80 read of 100
    // sent gives 0.8. With nothing sent the ratio is set to 0 instead of dividing by zero.
    const double sent = static_cast<double>(sim.blocksSent());
    sim.stop();
    state.SetItemsProcessed(state.iterations());  // one item = one scan of 8 blocks
    state.counters["delivered_ratio"] =
        sent > 0 ? benchmark::Counter(static_cast<double>(blocks) / sent) : benchmark::Counter(0);
}
// Wall-clock time is used because the reading thread also waits on the socket, and its CPU time
// alone would overstate the rate.
BENCHMARK(BM_LoopbackScans)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
