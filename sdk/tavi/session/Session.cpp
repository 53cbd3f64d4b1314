/*
 * Runs JSON-RPC 2.0 requests over one Transport and queues the scan notifications and datagrams
 * that it delivers. A request is written under requestMutex_, which also guards the transport, and
 * its caller waits until onMessage files the reply with the same id under responseMutex_. Scan
 * blocks and datagrams go into two bounded queues under notificationMutex_, which pollNotification
 * empties, waking readers in batches. A transport error sets lost_, which ends the waits on both
 * sides and lasts until the next open(). open() must succeed before requests or polls can.
 */
#include "sdk/tavi/session/Session.h"

#include <chrono>
#include <string_view>
#include <utility>

#include "sdk/tavi/session/JsonRpcError.h"

namespace tavi_sdk {
namespace {

bool hasMember(const rapidjson::Value &object, const char *name) {
    return object.IsObject() && object.HasMember(name);
}

// The id member equals `id` numerically.
bool idEquals(const rapidjson::Value &message, int id) {
    const auto it = message.FindMember("id");
    if (it == message.MemberEnd() || !it->value.IsNumber()) {
        return false;
    }
    const auto &value = it->value;
    // Tested first because RapidJSON counts a small non-negative integer as both Int64 and Uint64:
    // id 7 is settled here. An id written as 7.0 falls through to the comparison as a double.
    if (value.IsInt64())
        return value.GetInt64() == id;
    if (value.IsUint64())
        return false;  // larger than any int
    return value.GetDouble() == static_cast<double>(id);
}

// The block number of a scan notification's "params", -1 when it has none that is an integer.
int notificationBlock(const rapidjson::Value &message) {
    const auto params = message.FindMember("params");
    if (params == message.MemberEnd() || !params->value.IsObject()) {
        return -1;
    }
    const auto block = params->value.FindMember("block");
    if (block == params->value.MemberEnd() || !block->value.IsInt64()) {
        return -1;
    }
    // The result is 0 to 255, so -1 stays free to mean "no block": 256 gives 0 and 511 gives 255.
    return static_cast<int>(block->value.GetInt64() & 0xFF);  // the block is its low 8 bits
}

// The document a plain scan notification was read from, as far as a reader looks at it.
rapidjson::Document documentOf(const ScanNotification &scan) {
    rapidjson::Document document(rapidjson::kObjectType);
    auto &a = document.GetAllocator();
    document.AddMember("jsonrpc", "2.0", a);
    document.AddMember("method", "notification/laserScan", a);
    rapidjson::Value params(rapidjson::kObjectType);
    if (scan.blockIsInt64)
        params.AddMember("block", static_cast<int64_t>(scan.block), a);
    else
        params.AddMember("block", scan.block, a);
    params.AddMember("timestamp", scan.timestamp, a);
    params.AddMember("raw", scan.raw, a);
    rapidjson::Value layers(rapidjson::kArrayType);
    for (const auto &layer : scan.layers) {
        rapidjson::Value value;
        // A null layer is still appended, as JSON null, so that the layers after it keep their
        // index.
        if (!layer.null) {
            value.SetObject();
            for (const auto &[name, text] : {std::make_pair("ranges", layer.ranges),
                                             std::make_pair("intensities", layer.intensities)}) {
                if (!text.present)
                    continue;
                const std::string_view view = scan.view(text);
                // The member name is a literal and is only referenced, but the text is copied with
                // the document's allocator, so the document does not depend on the scan's buffers.
                value.AddMember(
                    rapidjson::StringRef(name),
                    rapidjson::Value(view.data(), static_cast<rapidjson::SizeType>(view.size()), a),
                    a);
            }
        }
        layers.PushBack(value, a);
    }
    params.AddMember("layers", layers, a);
    document.AddMember("params", params, a);
    return document;
}

}  // namespace

Session::Session() = default;

Session::~Session() {
    close();
}

// Replaces a connection that is already there. The new transport becomes transport_ only once it
// has opened; on failure it is destroyed on return and the session stays closed.
int Session::open(const Location &location) {
    std::lock_guard<std::mutex> request(requestMutex_);
    if (transport_) {
        opened_.store(false);
        transport_->close();
        transport_.reset();
    }
    std::unique_ptr<Transport> transport = createTransport(location);
    if (!transport) {
        return RESULT_FAILED;
    }
    // The callbacks are set before the transport opens, so that nothing it reports from then on
    // goes unheard.
    transport->setMessageCallback(
        [this](rapidjson::Document message) { onMessage(std::move(message)); });
    transport->setScanCallback([this](ScanNotification &scan) { onScanNotification(scan); });
    transport->setDataCallback(
        [this](std::vector<uint8_t> datagram) { onData(std::move(datagram)); });
    // Without these a dead connection would only show as requests and polls timing out.
    transport->setReadErrorCallback([this](int result) { onTransportError(result); });
    transport->setWriteErrorCallback([this](int result) { onTransportError(result); });
    // Cleared before the open, not after, since an error reported while opening would otherwise be
    // wiped out.
    lost_.store(false);
    const int result = transport->open(timeoutMs_.load());
    if (result != RESULT_OK) {
        return result;
    }
    transport_ = std::move(transport);
    opened_.store(true);
    return RESULT_OK;
}

void Session::close() {
    {
        // Taking the request mutex lets a request in flight end before the transport goes.
        std::lock_guard<std::mutex> request(requestMutex_);
        opened_.store(false);
        if (transport_) {
            // Only requestMutex_ is held here, and no transport callback takes it, so a callback
            // still running can finish. The queues are emptied afterwards, so that what the last
            // callbacks added goes too.
            transport_->close();
            transport_.reset();
        }
    }
    {
        std::lock_guard<std::mutex> lock(responseMutex_);
        responses_.clear();
    }
    {
        std::lock_guard<std::mutex> lock(notificationMutex_);
        notifications_.clear();
        sinceWake_ = 0;
        datagrams_.clear();
        spares_.clear();
    }
}

// Stays true after a lost connection: onTransportError sets only lost_, while opened_ falls in
// close() or the next open().
bool Session::isOpened() const {
    return opened_.load();
}

// The caller fills in the null "method" and adds any "params", but no "id": executeRequest and
// sendRequest append it, and AddMember does not replace a member of the same name.
rapidjson::Document Session::createRequest() const {
    rapidjson::Document request(rapidjson::kObjectType);
    auto &allocator = request.GetAllocator();
    request.AddMember("jsonrpc", "2.0", allocator);
    request.AddMember("method", rapidjson::Value(), allocator);
    return request;
}

// Holds requestMutex_ until the reply, the time-out or the loss, so one request at a time waits.
// `response` is written only when RESULT_OK is returned.
int Session::executeRequest(rapidjson::Document request, rapidjson::Document &response) {
    std::lock_guard<std::mutex> requestLock(requestMutex_);
    if (!opened_.load() || !transport_ || !request.IsObject()) {
        return RESULT_FAILED;
    }
    if (lost_.load()) {
        return RESULT_CONNECTION_LOST;
    }
    // Held from the new id until the wait releases it: onMessage compares replies with requestId_
    // under this mutex, so even an immediate reply is judged against the new id and cannot slip
    // past the waiter.
    std::unique_lock<std::mutex> lock(responseMutex_);
    const int id = ++requestId_;
    request.AddMember("id", id, request.GetAllocator());
    transport_->write(std::move(request));

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_.load());
    // The queue may still hold an older reply. If request 5 ended in an error, its response is at
    // the front when request 6 starts, and the id test skips it.
    const auto matches = [&] { return !responses_.empty() && idEquals(responses_.front(), id); };
    if (!responseCondition_.wait_until(lock, deadline, [&] { return matches() || lost_.load(); })) {
        return RESULT_TIMED_OUT;
    }
    // A reply that arrived wins over a loss noticed at the same time; the loss is returned only
    // when there is no matching reply.
    if (!matches()) {
        return RESULT_CONNECTION_LOST;
    }
    rapidjson::Document &front = responses_.front();
    if (front.HasMember("result")) {
        response = std::move(front);
        responses_.pop_front();
        return RESULT_OK;
    }
    // An error response stays queued until the next matching response replaces it.
    const auto error = front.FindMember("error");
    if (error == front.MemberEnd() || !error->value.IsObject()) {
        return RESULT_FAILED;
    }
    const auto code = error->value.FindMember("code");
    if (code == error->value.MemberEnd() || !code->value.IsInt64()) {
        return RESULT_FAILED;
    }
    return resultForErrorCode(code->value.GetInt64());
}

// Sends without waiting and drops the request silently when the session cannot send. A reply is
// still queued while its id is the latest, but the next executeRequest uses a higher id and passes
// over it.
void Session::sendRequest(rapidjson::Document request) {
    std::lock_guard<std::mutex> requestLock(requestMutex_);
    if (!opened_.load() || !transport_ || !request.IsObject() || lost_.load()) {
        return;
    }
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(responseMutex_);
        id = ++requestId_;
    }
    request.AddMember("id", id, request.GetAllocator());
    transport_->write(std::move(request));
}

int Session::openDataChannel(const Location &local) {
    std::lock_guard<std::mutex> requestLock(requestMutex_);
    if (!opened_.load() || !transport_) {
        return RESULT_FAILED;
    }
    return transport_->openDataChannel(local);
}

// Polls into a fresh local entry, so scans read this way are converted and never handed back to
// spares_. When a datagram or a failure is returned, `notification` keeps its old value.
int Session::pollNotification(rapidjson::Document &notification, std::vector<uint8_t> &datagram) {
    Notification entry;
    const int result = pollNotification(entry, datagram);
    if (auto *document = std::get_if<rapidjson::Document>(&entry)) {
        notification = std::move(*document);
    } else if (auto *scan = std::get_if<ScanNotification>(&entry)) {
        notification = documentOf(*scan);
    }
    return result;
}

int Session::pollNotification(Notification &notification, std::vector<uint8_t> &datagram) {
    std::unique_lock<std::mutex> lock(notificationMutex_);
    if (!opened_.load()) {
        return RESULT_FAILED;
    }
    // A reader that passes in the scan of its last poll gives its buffers back here for
    // onScanNotification to reuse; beyond kSpares they are not kept.
    if (auto *done = std::get_if<ScanNotification>(&notification)) {
        if (spares_.size() < kSpares) {
            spares_.push_back(std::move(*done));
        }
        notification = std::monostate{};
    }
    // Worked out only when the poll has to wait: a woken reader finds a scan's blocks queued.
    std::chrono::steady_clock::time_point deadline{};
    bool deadlineSet = false;
    for (;;) {
        // Notifications go ahead of datagrams, whichever arrived first. An empty `notification`
        // with RESULT_OK tells the caller that the datagram was filled instead.
        if (!notifications_.empty()) {
            notification = std::move(notifications_.front().entry);
            lastArrivalNs_ = notifications_.front().ns;
            notifications_.pop_front();
            return RESULT_OK;
        }
        if (!datagrams_.empty()) {
            notification = std::monostate{};
            datagram = std::move(datagrams_.front().entry);
            lastArrivalNs_ = datagrams_.front().ns;
            datagrams_.pop_front();
            return RESULT_OK;
        }
        // What arrived before the loss is still read; then the loss is said at once.
        if (lost_.load()) {
            return RESULT_CONNECTION_LOST;
        }
        const auto now = std::chrono::steady_clock::now();
        // Set once per poll, so wake-ups that bring this reader nothing do not extend the wait.
        // The queues are checked again before the time-out is returned, which also picks up blocks
        // queued without a signal.
        if (!deadlineSet) {
            deadline = now + std::chrono::milliseconds(timeoutMs_.load());
            deadlineSet = true;
        } else if (now >= deadline) {
            return RESULT_TIMED_OUT;
        }
        notificationCondition_.wait_until(lock, deadline);
    }
}

void Session::onMessage(rapidjson::Document message) {
    if (!message.IsObject()) {
        return;
    }
    const auto version = message.FindMember("jsonrpc");
    if (version == message.MemberEnd() || !version->value.IsString() ||
        std::string(version->value.GetString(), version->value.GetStringLength()) != "2.0") {
        return;
    }
    const bool hasId = message.HasMember("id");
    if ((message.HasMember("result") || message.HasMember("error")) && hasId) {
        std::lock_guard<std::mutex> lock(responseMutex_);
        // Only the latest id is accepted: a late reply to 7 is dropped once 8 has been issued.
        // Clearing first keeps at most one response queued.
        if (idEquals(message, requestId_)) {
            responses_.clear();
            responses_.push_back(std::move(message));
            responseCondition_.notify_one();
        }
        return;
    }
    const auto method = message.FindMember("method");
    if (method == message.MemberEnd() || !method->value.IsString() ||
        std::string(method->value.GetString(), method->value.GetStringLength()) !=
            "notification/laserScan" ||
        !hasMember(message, "params") || hasId) {
        return;
    }
    // Read into a variable before the move, because the message is empty once it has been handed
    // over.
    const int block = notificationBlock(message);
    queueNotification(std::move(message), block, nullptr);
}

void Session::onScanNotification(ScanNotification &notification) {
    const int block = notification.blockIsInt64 ? static_cast<int>(notification.block & 0xFF) : -1;
    queueNotification(std::move(notification), block, &notification);
}

// When the queue is full the oldest entry makes room, so a slow reader loses old scans rather than
// new ones. `spare`, if given, is the caller's moved-from scan and is refilled with returned
// buffers when there are some.
void Session::queueNotification(Notification notification, int block, ScanNotification *spare) {
    // Taken before locking, so that waiting for the mutex does not shift the arrival time.
    const int64_t arrival = nowNs();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(notificationMutex_);
        if (notifications_.size() >= kQueueLimit) {
            notifications_.pop_front();
        }
        notifications_.push_back({std::move(notification), arrival});
        wake = wakesReader(block);
        if (spare && !spares_.empty()) {
            *spare = std::move(spares_.back());
            spares_.pop_back();
        }
    }
    // Signalled after unlocking, so that the woken reader does not find the mutex still held.
    if (wake) {
        notificationCondition_.notify_one();
    }
}

void Session::onData(std::vector<uint8_t> datagram) {
    // Read before the datagram is moved into the queue. A block of -1 makes wakesReader signal at
    // once.
    const int block = datagram.size() > 4 ? datagram[4] : -1;  // checked datagrams are longer
    const int64_t arrival = nowNs();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(notificationMutex_);
        if (datagrams_.size() >= kQueueLimit) {
            datagrams_.pop_front();
        }
        datagrams_.push_back({std::move(datagram), arrival});
        wake = wakesReader(block);
    }
    if (wake) {
        notificationCondition_.notify_one();
    }
}

// Call with notificationMutex_ held; both queues share the one count. A block of -1 or from
// kLastBlock up wakes the reader at once, and others wait for the batch: with a batch of 4, three
// return false and the fourth returns true.
bool Session::wakesReader(int block) {
    // Counted since the last wake-up, not as the queue's length: a reader that took a block
    // without waiting would otherwise never see the count reached.
    if (block >= 0 && block < kLastBlock && ++sinceWake_ < kWakeBatch) {
        return false;
    }
    sinceWake_ = 0;
    return true;
}

// Wall-clock time, which can jump when the clock is set; the time-outs use steady_clock instead.
int64_t Session::nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Serves read and write errors alike and ignores the code. The queues are left as they are, so
// pollNotification can hand out what had arrived.
void Session::onTransportError(int) {
    // Taking each mutex before the wake-up means a waiter either sees the flag before it waits
    // or is waiting and gets the signal. The I/O thread holds one mutex at a time.
    {
        std::lock_guard<std::mutex> lock(responseMutex_);
        lost_.store(true);
    }
    responseCondition_.notify_all();
    {
        std::lock_guard<std::mutex> lock(notificationMutex_);
    }
    notificationCondition_.notify_all();
}

int Session::lastRequestId() const {
    std::lock_guard<std::mutex> lock(responseMutex_);
    return requestId_;
}

// Both sizes are read under one lock, so they belong to the same moment.
void Session::queuedCounts(size_t &notifications, size_t &datagrams) {
    std::lock_guard<std::mutex> lock(notificationMutex_);
    notifications = notifications_.size();
    datagrams = datagrams_.size();
}

}  // namespace tavi_sdk
