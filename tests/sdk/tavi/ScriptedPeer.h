#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <asio.hpp>

#include "sdk/tavi/transport/NetworkLocation.h"

namespace tavi_test {

using namespace std::chrono_literals;

// A scanner played by the test: a TCP server on 127.0.0.1 with an ephemeral port that accepts
// one client, shows the exact bytes it receives and sends whatever the test scripts. Blocking
// calls with generous time limits, all on the test's thread.
class ScriptedPeer {
public:
    ScriptedPeer();
    ~ScriptedPeer();

    uint16_t port() const { return port_; }
    tavi_sdk::NetworkLocation location() const;

    // Waits for the client's connection (replacing an earlier one).
    bool accept(std::chrono::milliseconds timeout = 10s);
    // The next line the client sent, with its CR LF; empty on timeout or end of stream.
    std::string readLine(std::chrono::milliseconds timeout = 10s);
    // The next line parsed as a frame; a null document when none came.
    rapidjson::Document readMessage(std::chrono::milliseconds timeout = 10s);
    // Whether the client sends anything within `timeout` (consumes what came).
    bool receivesNothing(std::chrono::milliseconds timeout);

    void sendRaw(const std::string &bytes);
    // Frames the compact JSON text and sends it.
    void sendMessage(const std::string &json);
    // Answers `request` with {"jsonrpc":"2.0", <member>, "id": <request id>}; member is e.g.
    // "\"result\":true".
    void reply(const rapidjson::Document &request, const std::string &member);

    // Sends a UDP datagram from 127.0.0.1:`fromPort` to 127.0.0.1:`toPort`.
    static void sendDatagram(const std::vector<uint8_t> &datagram, uint16_t fromPort,
                             uint16_t toPort);

    void closeClient();

private:
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    asio::ip::tcp::socket client_;
    std::string buffer_;
    uint16_t port_ = 0;
};

// Threads of this process (Linux; -1 elsewhere).
int threadCount();

// The body of a compact JSON value as text.
std::string compact(const rapidjson::Value &value);

}  // namespace tavi_test
