#pragma once

// The floor of receiving and decoding a TAVI notification stream: one thread, one blocking TCP
// socket, and per frame only what no reader can skip: find the line's end, check the CRC-16 of
// the body, find the block number and the two Base64 strings of the layer and decode them into
// ranges and intensities. No JSON reader, no queue, no second thread, no scan assembly, no
// health. The floors of `stream` and `publish` share it; what each does with a block is theirs.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <asio.hpp>

#include "sdk/tavi/device/Base64.h"
#include "sdk/tavi/transport/Crc16.h"
#include "sdk/tavi/transport/Frame.h"

namespace floor_stream {

inline volatile std::sig_atomic_t interrupted = 0;

// The text of "name":"..." in the body, or an empty view.
inline std::string_view stringMember(std::string_view body, std::string_view key) {
    const size_t at = body.find(key);
    if (at == std::string_view::npos)
        return {};
    const size_t begin = at + key.size();
    const size_t end = body.find('"', begin);
    return end == std::string_view::npos ? std::string_view() : body.substr(begin, end - begin);
}

// One decoded block: its number, and `count` ranges (device units) and intensities (empty when
// the block has none).
struct Block {
    unsigned number = 0;
    size_t count = 0;
    const uint16_t *ranges = nullptr;
    const uint8_t *intensities = nullptr;
};

struct Figures {
    unsigned long long blocks = 0, bytes = 0, samples = 0, bad = 0;
};

// Streams from HOST:PORT for `seconds` or until SIGINT, calling onBlock(const Block &) for
// each block that passes its CRC and decodes.
template <class OnBlock>
Figures run(const char *host, const char *port, const char *seconds, OnBlock onBlock) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address_v4(host), static_cast<unsigned short>(std::atoi(port))});
    const std::string start = tavi_sdk::encodeFrame(
        std::string(R"({"jsonrpc":"2.0","method":"scan/startStreaming","id":0})"));
    asio::write(socket, asio::buffer(start));

    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(seconds));
    std::string buffer;
    std::vector<char> area(16 * 1024);
    std::vector<uint16_t> ranges;
    std::vector<uint8_t> intensities;
    Figures f;
    std::signal(SIGINT, [](int) { interrupted = 1; });  // ends the run like its time does
    while (!interrupted && std::chrono::steady_clock::now() < until) {
        asio::error_code error;
        const size_t n = socket.read_some(asio::buffer(area), error);
        if (error)
            break;
        f.bytes += n;
        buffer.append(area.data(), n);
        size_t begin = 0;
        for (size_t end; (end = buffer.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
            const std::string_view line(buffer.data() + begin, end - begin);
            // 15:checksum=0xXXXX,0:,LENGTH:BODY,
            const size_t colon = line.find(':', 22);
            if (line.size() < 24 || colon == std::string_view::npos) {
                ++f.bad;
                continue;
            }
            const unsigned crc = static_cast<unsigned>(
                std::strtoul(std::string(line.substr(14, 4)).c_str(), nullptr, 16));
            const std::string_view body = line.substr(colon + 1, line.size() - colon - 2);
            if (tavi_sdk::crc16(body.data(), body.size()) != crc) {
                ++f.bad;
                continue;
            }
            const std::string_view r = stringMember(body, "\"ranges\":\"");
            const std::string_view i = stringMember(body, "\"intensities\":\"");
            if (r.empty())
                continue;  // a response, not a block
            ranges.resize(tavi_sdk::base64DecodedSize(r.data(), r.size()) / 2 + 1);
            intensities.resize(tavi_sdk::base64DecodedSize(i.data(), i.size()) + 1);
            if (!tavi_sdk::base64DecodeInto(r.data(), r.size(),
                                            reinterpret_cast<uint8_t *>(ranges.data())) ||
                !tavi_sdk::base64DecodeInto(i.data(), i.size(), intensities.data())) {
                ++f.bad;
                continue;
            }
            const size_t at = body.find("\"block\":");
            Block block;
            block.number = at == std::string_view::npos
                               ? 0
                               : static_cast<unsigned>(std::atoi(body.data() + at + 8));
            block.count = ranges.size() - 1;
            block.ranges = ranges.data();
            block.intensities = intensities.size() > 1 ? intensities.data() : nullptr;
            onBlock(block);
            ++f.blocks;
            f.samples += block.count;
        }
        buffer.erase(0, begin);
    }
    return f;
}

}  // namespace floor_stream
