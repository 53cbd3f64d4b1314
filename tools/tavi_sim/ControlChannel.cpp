/*
 * Accepts control clients and runs a session for each. A session reads a line, passes it to the
 * executor, writes the answer and reads again only when that write has finished, so the commands
 * of one client are answered in order. Its pending callbacks keep it alive, and it ends when a
 * read or write fails.
 */
#include "tools/tavi_sim/ControlChannel.h"

namespace tavi_sim {
namespace {

// One control client: reads a line, answers it, repeats.
class ControlSession : public std::enable_shared_from_this<ControlSession> {
public:
    ControlSession(asio::ip::tcp::socket socket, ControlChannel::Executor execute)
        : socket_(std::move(socket)), buffer_(4096), execute_(std::move(execute)) {}

    void read() {
        auto self = shared_from_this();
        asio::async_read_until(
            socket_, buffer_, '\n', [this, self](const asio::error_code &error, size_t bytes) {
                if (error)
                    return;  // also a line over 4 KiB
                // The count includes the newline. The buffer may already hold part of the next
                // line, which stays there for the next read.
                std::string line(asio::buffers_begin(buffer_.data()),
                                 asio::buffers_begin(buffer_.data()) + bytes);
                buffer_.consume(bytes);
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
                    line.pop_back();
                }
                // Kept in a member because the asynchronous write still reads the text after this
                // callback has returned.
                reply_ = execute_(line) + "\n";
                asio::async_write(socket_, asio::buffer(reply_),
                                  [this, self](const asio::error_code &e, size_t) {
                                      if (!e)
                                          read();
                                  });
            });
    }

private:
    asio::ip::tcp::socket socket_;
    asio::streambuf buffer_;
    ControlChannel::Executor execute_;
    std::string reply_;
};

}  // namespace

ControlChannel::ControlChannel(asio::io_context &io, uint16_t port, Executor execute)
    : acceptor_(io), execute_(std::move(execute)) {
    const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    // Read back after binding, since with port 0 the system picks the number.
    port_ = acceptor_.local_endpoint().port();
    accept();
}

void ControlChannel::accept() {
    acceptor_.async_accept([this](const asio::error_code &error, asio::ip::tcp::socket socket) {
        if (error)
            return;
        // The session's pending read takes over ownership when this temporary pointer goes away.
        std::make_shared<ControlSession>(std::move(socket), execute_)->read();
        accept();
    });
}

void ControlChannel::close() {
    // Ends only the accepting. Running sessions own their sockets and go on.
    asio::error_code ignored;
    acceptor_.close(ignored);
}

}  // namespace tavi_sim
