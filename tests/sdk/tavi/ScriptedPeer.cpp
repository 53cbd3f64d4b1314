/*
 * Plays the device's side of a connection for the tests, on the caller's thread. accept() takes a
 * client, readLine() cuts the received stream into lines by way of buffer_, and the sending
 * methods write frames or raw bytes back. Each wait starts one asynchronous operation and runs io_
 * for a limited time; if it isn't finished by then, it is cancelled and its handler run out before
 * the method returns. Reading and sending need a successful accept() first.
 */
#include "tests/sdk/tavi/ScriptedPeer.h"

#ifdef __linux__
#include <dirent.h>
#endif

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "sdk/tavi/transport/Frame.h"

namespace tavi_test {

ScriptedPeer::ScriptedPeer() : acceptor_(io_), client_(io_) {
    const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
    acceptor_.open(endpoint.protocol());
    acceptor_.bind(endpoint);
    // From here on the system completes connections by itself, so a test can connect a client and
    // call accept() afterwards on the same thread.
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
}

ScriptedPeer::~ScriptedPeer() {
    closeClient();
}

tavi_sdk::NetworkLocation ScriptedPeer::location() const {
    return tavi_sdk::NetworkLocation::fromHostOrder(0x7F000001, port_);
}

bool ScriptedPeer::accept(std::chrono::milliseconds timeout) {
    closeClient();
    bool accepted = false;
    acceptor_.async_accept(client_, [&](const asio::error_code &error) { accepted = !error; });
    // An io_context that ran out of work stays stopped, and without restart() the next run_for()
    // would return at once.
    io_.restart();
    io_.run_for(timeout);
    // Still not stopped means the time ran out with the accept pending. Its handler refers to the
    // local `accepted`, so it has to run, with an error, before this method returns.
    if (!io_.stopped()) {
        acceptor_.cancel();
        io_.restart();
        io_.run();
    }
    // Drops what an earlier client sent and nobody read, so it can't be taken for the new client's
    // first line.
    buffer_.clear();
    return accepted;
}

std::string ScriptedPeer::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Buffered bytes are searched before the clock is looked at, so a line that has already
        // arrived is returned even with no time left. Bytes after its CR LF wait for the next
        // call.
        const size_t end = buffer_.find("\r\n");
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end + 2);
            buffer_.erase(0, end + 2);
            return line;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || !client_.is_open())
            return {};
        char chunk[65536];
        size_t got = 0;
        bool failed = false;
        client_.async_read_some(asio::buffer(chunk), [&](const asio::error_code &error, size_t n) {
            got = n;
            failed = static_cast<bool>(error);
        });
        io_.restart();
        io_.run_for(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
        if (!io_.stopped()) {
            // The pending read writes to `chunk`, `got` and `failed` on this stack frame, so it
            // must be finished before they go away.
            client_.cancel();
            io_.restart();
            io_.run();
        }
        if (failed && got == 0)
            return {};
        buffer_.append(chunk, got);
    }
}

rapidjson::Document ScriptedPeer::readMessage(std::chrono::milliseconds timeout) {
    rapidjson::Document message;
    const std::string line = readLine(timeout);
    if (line.size() >= 2) {
        tavi_sdk::parseFrameLine(line.data(), line.size() - 2, message);
    }
    return message;
}

bool ScriptedPeer::receivesNothing(std::chrono::milliseconds timeout) {
    const std::string line = readLine(timeout);
    // An unfinished line without CR LF stays in buffer_ and counts as something received as well.
    return line.empty() && buffer_.empty();
}

void ScriptedPeer::sendRaw(const std::string &bytes) {
    asio::write(client_, asio::buffer(bytes));
}

void ScriptedPeer::sendMessage(const std::string &json) {
    sendRaw(tavi_sdk::encodeFrame(json));
}

void ScriptedPeer::reply(const rapidjson::Document &request, const std::string &member) {
    // The id is copied as JSON and keeps its type: with `"result":true` and id 3 the body is
    // {"jsonrpc":"2.0","result":true,"id":3}. The request must have an "id" member.
    sendMessage("{\"jsonrpc\":\"2.0\"," + member + ",\"id\":" + compact(request["id"]) + "}");
}

void ScriptedPeer::sendDatagram(const std::vector<uint8_t> &datagram, uint16_t fromPort,
                                uint16_t toPort) {
    asio::io_context io;
    asio::ip::udp::socket socket(io, asio::ip::udp::v4());
    // Has to come before bind() to take effect. Binding to `fromPort` gives the datagram its
    // source port; UDP ports are separate from TCP ports, so the number of the listening port can
    // be used.
    socket.set_option(asio::socket_base::reuse_address(true));
    socket.bind(asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), fromPort));
    socket.send_to(asio::buffer(datagram),
                   asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), toPort));
}

void ScriptedPeer::closeClient() {
    // The error_code overloads don't throw, which matters because the other side may have closed
    // already and the destructor comes through here too.
    asio::error_code ignored;
    if (client_.is_open()) {
        client_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        client_.close(ignored);
    }
}

int threadCount() {
#ifdef __linux__
    int count = 0;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(dir)) {
            // The directory has one entry per thread, besides "." and "..".
            if (entry->d_name[0] != '.')
                ++count;
        }
        closedir(dir);
    }
    return count;
#else
    return -1;
#endif
}

std::string compact(const rapidjson::Value &value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace tavi_test
