#include "sdk/tavi/transport/NetworkTransport.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#if defined(__linux__)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "sdk/tavi/ResultCode.h"
#include "sdk/tavi/transport/Crc16.h"
#include "sdk/tavi/transport/Datagram.h"

namespace tavi_sdk {
namespace {

// Shared between open() and the connect handler; the pending marker is would_block.
struct ConnectRecord {
    std::mutex mutex;
    std::condition_variable condition;
    asio::error_code code = asio::error::would_block;
};

}  // namespace

NetworkTransport::NetworkTransport(const NetworkLocation &device)
    : device_(asio::ip::address_v4(device.hostAddress()), device.hostPort()),
      work_(asio::make_work_guard(io_)),
      socket_(io_),
      dataSocket_(io_) {}

NetworkTransport::~NetworkTransport() {
    close();
    if (thread_.joinable()) {
        thread_.join();
    }
}

int NetworkTransport::open(int timeoutMs) {
    if (opened_.load() || thread_.joinable()) {
        return RESULT_FAILED;  // a transport is opened at most once
    }
    auto record = std::make_shared<ConnectRecord>();
    socket_.async_connect(device_, [this, record](const asio::error_code &error) {
        if (error == asio::error::operation_aborted) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(record->mutex);
            record->code = error;
        }
        record->condition.notify_one();
        if (!error) {
            startRead();
        }
    });
    thread_ = std::thread([this] { io_.run(); });

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    asio::error_code code;
    {
        std::unique_lock<std::mutex> lock(record->mutex);
        record->condition.wait_until(lock, deadline,
                                     [&] { return record->code != asio::error::would_block; });
        code = record->code;
    }
    if (!code) {
        opened_.store(true);
        return RESULT_OK;
    }
    // Closing on the I/O thread cancels a pending connect; the thread then runs out of work.
    asio::post(io_, [this] { doClose(); });
    work_.reset();
    thread_.join();
    asio::error_code ignored;
    socket_.close(ignored);
    if (code == asio::error::would_block) {
        return RESULT_TIMED_OUT;
    }
    if (code == asio::error::connection_refused) {
        return RESULT_CONNECTION_REFUSED;
    }
    return RESULT_FAILED;
}

void NetworkTransport::close() {
    if (!opened_.exchange(false)) {
        return;
    }
    if (thread_.get_id() == std::this_thread::get_id()) {
        // From one of our own callbacks: close at once; the thread ends when its handler
        // returns and the destructor joins it.
        doClose();
        work_.reset();
        return;
    }
    asio::post(io_, [this] { doClose(); });
    work_.reset();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool NetworkTransport::isOpened() const {
    return opened_.load();
}

void NetworkTransport::doClose() {
    asio::error_code ignored;  // the peer may already be gone
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    if (dataSocket_.is_open()) {
        dataSocket_.close(ignored);
    }
}

void NetworkTransport::write(rapidjson::Document document) {
    auto holder = std::make_shared<rapidjson::Document>(std::move(document));
    asio::dispatch(io_, [this, holder] { enqueue(holder); });
}

void NetworkTransport::enqueue(std::shared_ptr<rapidjson::Document> document) {
    sendQueue_.push_back(std::move(document));
    if (sendQueue_.size() == 1) {
        sendFront();
    }
}

void NetworkTransport::sendFront() {
    // The header and body buffers are reused from frame to frame.
    body_.Clear();
    rapidjson::Writer<rapidjson::StringBuffer> writer(body_);
    sendQueue_.front()->Accept(writer);
    encodeFrameHeader(crc16(body_.GetString(), body_.GetSize()), body_.GetSize(), header_);
    const std::array<asio::const_buffer, 3> buffers = {
        asio::buffer(header_), asio::buffer(body_.GetString(), body_.GetSize()),
        asio::buffer(kFrameTrailer, std::char_traits<char>::length(kFrameTrailer))};
    asio::async_write(socket_, buffers,
                      [this](const asio::error_code &error, size_t) { onWritten(error); });
}

void NetworkTransport::onWritten(const asio::error_code &error) {
    if (error) {
        if (error != asio::error::operation_aborted && writeErrorCallback_) {
            writeErrorCallback_(RESULT_FAILED);
        }
        return;  // the queue stays; no further frame is started
    }
    sendQueue_.pop_front();
    if (!sendQueue_.empty()) {
        sendFront();
    }
}

void NetworkTransport::startRead() {
    socket_.async_read_some(asio::buffer(readArea_),
                            [this](const asio::error_code &error, size_t bytes) {
                                if (!error) {
                                    acknowledgeAtOnce();
                                }
                                onRead(error, bytes);
                            });
}

void NetworkTransport::acknowledgeAtOnce() {
#if defined(TCP_QUICKACK)
    // A scanner that sends with Nagle's algorithm on holds its next frame back until what it
    // sent before is acknowledged; a delayed acknowledgement would hold it up to 40 ms. The
    // kernel leaves quick-acknowledgement mode by itself, so it is asked for after each read.
    const int on = 1;
    ::setsockopt(socket_.native_handle(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
}

void NetworkTransport::onRead(const asio::error_code &error, size_t bytes) {
    if (error) {
        if (error != asio::error::operation_aborted && readErrorCallback_) {
            readErrorCallback_(RESULT_FAILED);
        }
        return;  // reading is not restarted
    }
    reader_.append(readArea_.data(), bytes);
    // A callback may close the transport; then nothing more is delivered or read.
    while (socket_.is_open()) {
        const FrameStatus status = reader_.next(message_, scanCallback_ ? &scan_ : nullptr);
        if (status == FrameStatus::NeedMore) {
            break;
        }
        if (status == FrameStatus::Overlong) {
            droppedLines_.fetch_add(1);
        } else if (status == FrameStatus::Message) {
            if (messageCallback_) {
                messageCallback_(std::move(message_));
            }
            message_ = rapidjson::Document();
        } else if (status == FrameStatus::ScanNotification) {
            scanCallback_(scan_);
        }
        // A rejected line is skipped; reading goes on with the next one.
    }
    if (socket_.is_open()) {
        startRead();
    }
}

int NetworkTransport::openDataChannel(const Location &local) {
    const auto *location = dynamic_cast<const NetworkLocation *>(&local);
    if (location == nullptr || !opened_.load()) {
        return RESULT_FAILED;
    }
    const asio::ip::udp::endpoint endpoint(asio::ip::address_v4(location->hostAddress()),
                                           location->hostPort());
    if (thread_.get_id() == std::this_thread::get_id()) {
        return bindDataChannel(endpoint);
    }
    // The data socket belongs to the I/O thread like the connection: it is bound there.
    std::packaged_task<int()> task([this, endpoint] { return bindDataChannel(endpoint); });
    std::future<int> result = task.get_future();
    asio::post(io_, [&task] { task(); });
    return result.get();  // rethrows what creating the socket threw
}

int NetworkTransport::bindDataChannel(const asio::ip::udp::endpoint &endpoint) {
    dataSocket_.open(asio::ip::udp::v4());
    dataSocket_.set_option(asio::socket_base::reuse_address(true));
    asio::error_code error;
    dataSocket_.bind(endpoint, error);
    if (error) {
        asio::error_code ignored;
        dataSocket_.close(ignored);
        return error == asio::error::address_in_use ? RESULT_ADDRESS_IN_USE : RESULT_FAILED;
    }
    startReceive();
    return RESULT_OK;
}

void NetworkTransport::startReceive() {
    dataSocket_.async_receive_from(
        asio::buffer(receiveArea_), sender_,
        [this](const asio::error_code &error, size_t bytes) { onReceived(error, bytes); });
}

void NetworkTransport::onReceived(const asio::error_code &error, size_t bytes) {
    if (error) {
        return;  // a failed receive ends receiving
    }
    // Only datagrams from the scanner's own address and TCP port count.
    if (sender_.address() == device_.address() && sender_.port() == device_.port() &&
        dataCallback_ && checkDatagram(receiveArea_.data(), bytes)) {
        dataCallback_(std::vector<uint8_t>(receiveArea_.data(), receiveArea_.data() + bytes));
    }
    startReceive();
}

std::unique_ptr<Transport> createTransport(const Location &location) {
    if (const auto *network = dynamic_cast<const NetworkLocation *>(&location)) {
        return std::make_unique<NetworkTransport>(*network);
    }
    return nullptr;
}

}  // namespace tavi_sdk
