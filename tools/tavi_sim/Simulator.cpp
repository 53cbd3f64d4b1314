/*
 * Runs the simulated device: TCP listeners for scanner and bootloader, two datagram sockets, an
 * optional control channel and the mode the device is in. start() opens the sockets and then
 * starts one thread that runs io_; requests, timers and posted commands are handled there, so
 * connections and streams need no locks. Accepted sockets become Connections whose requests go to
 * scanner_ or bootloader_. Both ask for reboots through beginReboot(), which closes everything and
 * lets a timer call finishReboot(). Mode and request log have their own mutexes because other
 * threads read them.
 */
#include "tools/tavi_sim/Simulator.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <sstream>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "sdk/tavi/transport/Datagram.h"
#include "tools/tavi_sim/AddressChange.h"
#include "tools/tavi_sim/Rpc.h"

namespace tavi_sim {

namespace {
// When the log reaches this many lines, logRequest() drops the older half.
constexpr size_t kRequestLogLimit = 100000;
// The order must match the enumerators, since execute() uses the value as an index both to read
// and to print the mode.
const char *const kIntensityModes[] = {"sent", "absent", "null"};  // by Faults::IntensityMode
}  // namespace

// The stream context refers to members of this object, so changes made by commands reach the
// streams without being passed on. The work guard keeps io_.run() from returning while nothing is
// pending. An unsupported point count falls back to 288.
Simulator::Simulator(SimOptions options)
    : options_(std::move(options)),
      settings_(options_),
      identity_(options_),
      scene_(options_.roomPose),
      work_(asio::make_work_guard(io_)),
      scannerAcceptor_(io_),
      bootloaderAcceptor_(io_),
      udp_(io_),
      wrongUdp_(io_),
      rebootTimer_(io_),
      pointsPerBlock_(tavi_sdk::isValidPointCount(options_.pointsPerBlock) ? options_.pointsPerBlock
                                                                           : 288),
      raw_(options_.raw),
      unthrottled_(options_.unthrottled),
      streamContext_{io_,  scene_,       faults_,     settings_, udp_, wrongUdp_, pointsPerBlock_,
                     raw_, unthrottled_, blocksSent_, options_},
      scanner_(streamContext_, settings_, identity_, faults_,
               {[this] { beginReboot(Mode::Scanner); }, [this] { beginReboot(Mode::Bootloader); }}),
      bootloader_(faults_, options_.newFirmwareVersion, [this] { beginReboot(Mode::Scanner); }) {}

Simulator::~Simulator() {
    stop();
}

// Throws when the option is not a valid IPv4 address.
asio::ip::address_v4 Simulator::bindAddress() const {
    return asio::ip::make_address_v4(options_.bindAddress);
}

asio::ip::address_v4 Simulator::bootloaderBindAddress() const {
    return options_.bootloaderBindAddress.empty()
               ? bindAddress()
               : asio::ip::make_address_v4(options_.bootloaderBindAddress);
}

// Calling it again while the thread exists does nothing. Sockets are opened on the caller's
// thread, so a failure to bind is thrown to the caller and the port numbers are known on return.
// Accepts requested here complete only once the thread runs.
void Simulator::start() {
    if (thread_.joinable())
        return;
    openScannerAndDatagrams();
    wrongUdp_.open(asio::ip::udp::v4());
    // Port 0 lets the system choose a port for the datagrams of the wrong-port fault.
    wrongUdp_.bind(asio::ip::udp::endpoint(bindAddress(), 0));
    if (options_.controlPort >= 0) {
        control_ = std::make_unique<ControlChannel>(
            io_, static_cast<uint16_t>(options_.controlPort),
            [this](const std::string &line) { return execute(line); });
        controlPort_.store(control_->port());
    }
    for (const auto &line : options_.commands) {
        execute(line);  // the thread is not running yet
    }
    setMode(Mode::Scanner);
    announce();
    thread_ = std::thread([this] { io_.run(); });
}

// The clean-up is posted so that it runs on the thread that uses the sockets and maps. It must not
// be called from that thread, which cannot join itself.
void Simulator::stop() {
    if (!thread_.joinable())
        return;
    asio::post(io_, [this] {
        announcement_.stop();
        rebootTimer_.cancel();
        scanner_.stopAllStreams();
        closeConnections();
        asio::error_code ignored;
        scannerAcceptor_.close(ignored);
        bootloaderAcceptor_.close(ignored);
        udp_.close(ignored);
        wrongUdp_.close(ignored);
        if (control_)
            control_->close();
        work_.reset();
        // Makes run() return even if handlers are still queued, which lets the join below finish.
        io_.stop();
    });
    thread_.join();
    // Set after the join, so whoever waits for Stopped knows that no handler runs any more.
    setMode(Mode::Stopped);
}

// Once a port has been bound it is asked for again. With port 0 in the options the system may
// pick, say, 40123, and after a reboot the scanner listens on 40123 again, where clients expect
// it.
void Simulator::openScanner() {
    const asio::ip::tcp::endpoint endpoint(bindAddress(),
                                           port_.load() ? port_.load() : options_.port);
    scannerAcceptor_.open(endpoint.protocol());
    // Must be set before bind; it allows the port to be taken again while connections of the
    // previous listener are still winding down.
    scannerAcceptor_.set_option(asio::socket_base::reuse_address(true));
    scannerAcceptor_.bind(endpoint);
    scannerAcceptor_.listen();
    port_.store(scannerAcceptor_.local_endpoint().port());
    accept(scannerAcceptor_, false);
}

// Datagrams leave from the scanner's TCP port number. When the system picks that number, the
// same UDP port may already be someone else's: then another number is tried.
void Simulator::openScannerAndDatagrams() {
    // Each round opens a TCP listener and tries the same number for UDP. If the system picked
    // 40123 and UDP 40123 is taken, both sockets are closed and a new number is drawn, for at most
    // 20 rounds.
    for (int attempt = 1;; ++attempt) {
        openScanner();
        const asio::ip::udp::endpoint source(bindAddress(), port_.load());
        udp_.open(asio::ip::udp::v4());
        udp_.set_option(asio::socket_base::reuse_address(true));
        asio::error_code error;
        udp_.bind(source, error);
        if (!error)
            return;
        asio::error_code ignored;
        udp_.close(ignored);
        // A port fixed in the options is not replaced by another, and errors other than an address
        // in use would not go away with a new number.
        if (options_.port != 0 || error != asio::error::address_in_use || attempt == 20)
            throw std::system_error(error, "bind");
        scannerAcceptor_.close(ignored);
        // Without this, openScanner() would ask for the same number again.
        port_.store(0);
    }
}

// Binds and listens; accepting starts when the bootloader is up.
void Simulator::openBootloader() {
    // The port is kept over reboots as in openScanner(). Errors are collected instead of thrown,
    // because this runs inside a handler on the io thread, and each step is skipped after a failed
    // one.
    const uint16_t port = bootloaderPort_.load() ? bootloaderPort_.load() : options_.bootloaderPort;
    const asio::ip::tcp::endpoint endpoint(bootloaderBindAddress(), port);
    asio::error_code error;
    bootloaderAcceptor_.open(endpoint.protocol(), error);
    if (!error)
        bootloaderAcceptor_.set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        bootloaderAcceptor_.bind(endpoint, error);
    if (!error)
        bootloaderAcceptor_.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        // Nothing listens then; the client sees its connects fail, as with a dead bootloader.
        bootloaderAcceptor_.close(error);
        return;
    }
    bootloaderPort_.store(bootloaderAcceptor_.local_endpoint().port());
}

// Each accepted socket asks for the next one, so the loop lasts until an error, such as closing
// the acceptor, ends it. The acceptor is captured by reference and must be a member that outlives
// the handler.
void Simulator::accept(asio::ip::tcp::acceptor &acceptor, bool bootloader) {
    acceptor.async_accept(
        [this, &acceptor, bootloader](const asio::error_code &error, asio::ip::tcp::socket socket) {
            if (error)
                return;  // closed for a reboot or for stop
            addConnection(std::move(socket), bootloader);
            accept(acceptor, bootloader);
        });
}

// The listener a client came in through decides who answers it for the life of the connection.
void Simulator::addConnection(asio::ip::tcp::socket socket, bool bootloader) {
    auto onRequest = [this, bootloader](Connection &connection, rapidjson::Document &message) {
        logRequest(message);
        if (bootloader) {
            bootloader_.handle(connection, message);
        } else {
            scanner_.handle(connection, message);
        }
    };
    auto onClosed = [this](Connection &connection) {
        // Done first, while the connection still exists, because its stream is registered under
        // its address. For a bootloader connection there is nothing to find.
        scanner_.connectionClosed(connection);
        for (auto it = connections_.begin(); it != connections_.end(); ++it) {
            // The callback has just a reference, so the owning pointer is searched for by address.
            // The loop must end after the erase, which invalidates the iterator.
            if (it->get() == &connection) {
                connections_.erase(it);
                break;
            }
        }
    };
    auto connection = std::make_shared<Connection>(std::move(socket), faults_, onRequest, onClosed);
    // Inserted before start(), so the set already owns the connection when its first callbacks
    // come.
    connections_.insert(connection);
    connection->start();
}

// Writes one line per valid request, such as "settings/set scan.frequency 20". The value is
// written as JSON, so strings keep their quotes, while "content" is logged by its length alone to
// keep the lines short.
void Simulator::logRequest(const rapidjson::Document &message) {
    const Request request(message);
    if (!request.valid)
        return;
    std::string line = request.method;
    if (!request.entry().empty())
        line += " " + request.entry();
    if (const rapidjson::Value *value = request.param("value")) {
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        value->Accept(writer);
        line += " " + std::string(text.GetString(), text.GetSize());
    }
    if (const rapidjson::Value *content = request.param("content")) {
        if (content->IsString())
            line += " content:" + std::to_string(content->GetStringLength());
    }
    // Taken after the line has been built, so a thread reading the log is not held up by the
    // formatting.
    std::lock_guard<std::mutex> lock(logMutex_);
    if (requestLog_.size() >= kRequestLogLimit) {
        // A simulator left running for days keeps the newer half.
        requestLog_.erase(requestLog_.begin(), requestLog_.begin() + kRequestLogLimit / 2);
    }
    requestLog_.push_back(std::move(line));
}

std::vector<std::string> Simulator::requestLog() const {
    std::lock_guard<std::mutex> lock(logMutex_);
    return requestLog_;
}

void Simulator::clearRequestLog() {
    std::lock_guard<std::mutex> lock(logMutex_);
    requestLog_.clear();
}

// The copy also holds a reference to each connection, so none is destroyed in the middle of its
// own close().
void Simulator::closeConnections() {
    const auto all = connections_;  // closing erases from the set
    for (const auto &connection : all)
        connection->close();
    connections_.clear();
}

// A second request during a reboot is ignored, so the first target and its delay stand. The device
// can get here from scanner or bootloader mode, but the announcement is made in scanner mode and
// is stopped just for that one.
void Simulator::beginReboot(Mode target) {
    if (mode() == Mode::Rebooting)
        return;
    if (mode() == Mode::Scanner)
        announcement_.stop();
    // A rebooting device neither answers nor accepts: close the listeners and all clients.
    asio::error_code ignored;
    scannerAcceptor_.close(ignored);
    bootloaderAcceptor_.close(ignored);
    scanner_.stopAllStreams();
    closeConnections();
    // Counted before the mode changes, so a thread woken by waitForMode() already reads the new
    // count.
    ++rebootCount_;
    setMode(Mode::Rebooting);
    if (target == Mode::Bootloader) {
        // The bootloader's port listens at once but accepts only when it is up: a client's
        // connect succeeds (as it would while a real bootloader starts) and its first request
        // is answered after the delay, instead of being refused within microseconds.
        openBootloader();
    }
    // A negative delay counts as 0; even then finishReboot() runs from the timer's handler and not
    // within this call.
    rebootTimer_.expires_after(std::chrono::milliseconds(std::max(0, options_.rebootDelayMs)));
    rebootTimer_.async_wait([this, target](const asio::error_code &error) {
        // A cancelled timer reports an error, so stop() during a reboot does not bring the device
        // up again.
        if (!error)
            finishReboot(target);
    });
}

void Simulator::finishReboot(Mode target) {
    if (target == Mode::Bootloader) {
        bootloader_.reset();
        // Not open when openBootloader() failed. The mode still becomes Bootloader, and clients
        // find nothing listening.
        if (bootloaderAcceptor_.is_open())
            accept(bootloaderAcceptor_, true);
        setMode(Mode::Bootloader);
        return;
    }
    // A version committed by an update becomes the scanner's firmware version from this start on;
    // an empty one leaves the identity as it was.
    if (!bootloader_.committedVersion().empty()) {
        identity_.setFirmwareVersion(bootloader_.committedVersion());
    }
    bootloader_.reset();
    // Must come before the address is read below: it discards settings that were not persisted, so
    // the device comes up at the persisted address.
    settings_.reload();
    const std::string change =
        applyAddressChange(options_, settings_.stringValue("connectivity.network.ipv4.address"),
                           settings_.stringValue("connectivity.network.ipv4.subnet"));
    if (!change.empty()) {
        std::printf("quillon-tavi-sim: %s\n", change.c_str());
        std::fflush(stdout);
    }
    asio::error_code error;
    try {
        // Caught here because an exception leaving a handler would pass through io_.run() and end
        // the process.
        openScanner();
    } catch (const std::system_error &) {
        scannerAcceptor_.close(error);  // port taken meanwhile: stay unreachable
    }
    setMode(Mode::Scanner);
    announce();
}

// A DHCP renewal that the scanner does not announce: it answers at the new address from now on
// (on the same port), clients at the old one lose their connections, and the DNS-SD
// announcement stays as it is, so that only a fresh look-up of the host finds the new address.
std::string Simulator::moveAddress(const std::string &address) {
    // There are three outcomes: an empty text means there was nothing to move and answers "ok"; a
    // text without the new address in options_ is the reason for a failure; otherwise the text
    // describes the move and the sockets follow it.
    const std::string change = moveToAddress(options_, address, options_.ipv4Subnet);
    if (change.empty())
        return "ok";
    if (options_.bindAddress != address)
        return "error: " + change;
    std::printf("quillon-tavi-sim: %s\n", change.c_str());
    std::fflush(stdout);
    asio::error_code ignored;
    scannerAcceptor_.close(ignored);
    scanner_.stopAllStreams();
    closeConnections();
    // The datagram sockets are bound to the old address, so they are closed and bound anew
    // together with the listener.
    udp_.close(ignored);
    wrongUdp_.close(ignored);
    try {
        openScannerAndDatagrams();
        wrongUdp_.open(asio::ip::udp::v4());
        wrongUdp_.bind(asio::ip::udp::endpoint(bindAddress(), 0));
    } catch (const std::system_error &e) {
        // Leaves the scanner without a listener, though the mode stays as it was; the caller
        // learns the reason from the text.
        scannerAcceptor_.close(ignored);
        return std::string("error: cannot listen at the new address: ") + e.what();
    }
    return "ok";
}

// Reads port_, so it has to run after openScanner(), which stores the real number.
void Simulator::announce() {
    if (options_.announce) {
        announcement_.start(options_.name, port_.load(), {{"model", identity_.model()}});
    }
}

void Simulator::setMode(Mode mode) {
    {
        std::lock_guard<std::mutex> lock(modeMutex_);
        mode_ = mode;
    }
    // Notified after the lock is released, so a woken thread does not run straight into a held
    // mutex.
    modeChanged_.notify_all();
}

Simulator::Mode Simulator::mode() const {
    std::lock_guard<std::mutex> lock(modeMutex_);
    return mode_;
}

// Returns true at once if the mode already holds and false on timeout. It looks at the current
// mode, so one that was entered and left before the waiter woke is missed.
bool Simulator::waitForMode(Mode mode, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(modeMutex_);
    return modeChanged_.wait_for(lock, timeout, [&] { return mode_ == mode; });
}

const char *Simulator::modeName(Mode mode) {
    switch (mode) {
        case Mode::Stopped:
            return "stopped";
        case Mode::Scanner:
            return "scanner";
        case Mode::Rebooting:
            return "rebooting";
        case Mode::Bootloader:
            return "bootloader";
    }
    return "?";
}

// Runs the line on the io thread and waits for the answer. Before the thread exists, or when
// called on it, the line runs directly: posting from the io thread and then waiting would block
// the thread that has to do the work.
std::string Simulator::command(const std::string &line) {
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) {
        return execute(line);
    }
    auto task =
        std::make_shared<std::packaged_task<std::string()>>([this, line] { return execute(line); });
    auto result = task->get_future();
    asio::post(io_, [task] { (*task)(); });
    return result.get();
}

std::string Simulator::commandHelp() {
    return "status | silent on|off | checksum bad|good | error <code> [method] | error off | "
           "stall on|off | trickle on|off | drop | wrongport on|off | "
           "bootfail none|begin|write|end|verify|commit | "
           "bootmute none|begin|write|end|verify|commit | points 96|144|192|288 | raw on|off | "
           "unthrottled on|off | intensities sent|absent|null | nulllayer off|<block 0-7> | "
           "clock restart | clock jump <ticks> | firmware <version> | address <IPv4> | reboot | "
           "bootloader | help";
}

// Splits the line into at most three words; missing ones are empty and further ones are ignored.
// It reads the connections and streams without a lock, so it belongs on the io thread or before
// that thread starts.
std::string Simulator::execute(const std::string &line) {
    std::istringstream in(line);
    std::string verb, arg, extra;
    in >> verb >> arg >> extra;
    // Any argument but "on" or "off" leaves the flag as it was.
    auto onOff = [&](std::atomic<bool> &flag) -> std::string {
        if (arg != "on" && arg != "off")
            return "error: expected on or off";
        flag.store(arg == "on");
        return "ok";
    };
    if (verb == "help" || verb.empty())
        return commandHelp();
    if (verb == "status") {
        std::ostringstream out;
        // One line of key=value pairs; the plain on/off flags are printed as 1 or 0.
        out << "mode=" << modeName(mode()) << " port=" << port_.load()
            << " bootloader-port=" << bootloaderPort_.load()
            << " firmware=" << identity_.firmwareVersion() << " connections=" << connections_.size()
            << " streams=" << scanner_.streamCount() << " blocks=" << blocksSent_.load()
            << " reboots=" << rebootCount_.load() << " points=" << pointsPerBlock_.load()
            << " silent=" << faults_.silent.load()
            << " checksum=" << (faults_.badChecksum.load() ? "bad" : "good")
            << " stall=" << faults_.stall.load() << " trickle=" << faults_.trickle.load()
            << " wrongport=" << faults_.wrongPort.load()
            << " bootfail=" << Faults::bootStepName(faults_.bootFail.load())
            << " bootmute=" << Faults::bootStepName(faults_.bootMute.load())
            << " intensities=" << kIntensityModes[faults_.intensities.load()]
            << " nulllayer=" << faults_.nullLayerBlock.load();
        return out.str();
    }
    if (verb == "silent")
        return onOff(faults_.silent);
    if (verb == "stall")
        return onOff(faults_.stall);
    if (verb == "trickle")
        return onOff(faults_.trickle);
    if (verb == "wrongport")
        return onOff(faults_.wrongPort);
    if (verb == "raw")
        return onOff(raw_);
    if (verb == "unthrottled")
        return onOff(unthrottled_);
    if (verb == "checksum") {
        if (arg != "bad" && arg != "good")
            return "error: expected bad or good";
        faults_.badChecksum.store(arg == "bad");
        return "ok";
    }
    if (verb == "error") {
        if (arg == "off") {
            // Code 0 means that no error is injected, which is why 0 is refused as a code below.
            faults_.setError(0, {});
            return "ok";
        }
        try {
            size_t used = 0;
            const int code = std::stoi(arg, &used);
            // stoi() stops at the first character that does not fit, so "12abc" gives 12 with 2
            // characters used and is refused. Text without a number and values out of range throw
            // and end in the catch.
            if (used != arg.size() || code == 0)
                return "error: expected a non-zero code";
            faults_.setError(code, extra);
            return "ok";
        } catch (const std::exception &) {
            return "error: expected a code";
        }
    }
    // The listeners stay open and the mode does not change, so clients can connect again at once.
    if (verb == "drop") {
        scanner_.stopAllStreams();
        closeConnections();
        return "ok";
    }
    if (verb == "bootfail") {
        int step = 0;
        if (!Faults::parseBootStep(arg, step))
            return "error: unknown step";
        faults_.bootFail.store(step);
        return "ok";
    }
    if (verb == "bootmute") {
        int step = 0;
        if (!Faults::parseBootStep(arg, step))
            return "error: unknown step";
        faults_.bootMute.store(step);
        return "ok";
    }
    if (verb == "intensities") {
        // Relies on the enumerators from Sent to Null being consecutive; the loop value is both
        // the index of the name and the value stored.
        for (int mode = Faults::Sent; mode <= Faults::Null; ++mode) {
            if (arg == kIntensityModes[mode]) {
                faults_.intensities.store(mode);
                return "ok";
            }
        }
        return "error: expected sent, absent or null";
    }
    if (verb == "nulllayer") {
        if (arg == "off") {
            // -1 matches no block, since blocks are numbered 0 to 7.
            faults_.nullLayerBlock.store(-1);
            return "ok";
        }
        // Exactly one digit is accepted, so "07" is refused too.
        if (arg.size() != 1 || arg[0] < '0' || arg[0] > '7')
            return "error: expected off or a block from 0 to 7";
        faults_.nullLayerBlock.store(arg[0] - '0');
        return "ok";
    }
    if (verb == "points") {
        // Text that is not a number becomes 0 and is refused by the check below.
        const unsigned points = static_cast<unsigned>(std::atoi(arg.c_str()));
        if (!tavi_sdk::isValidPointCount(points))
            return "error: expected 96, 144, 192 or 288";
        pointsPerBlock_.store(points);
        return "ok";
    }
    if (verb == "clock") {
        if (arg == "restart" && extra.empty()) {
            // Restarts and jumps are added up rather than set, so repeated commands are not lost:
            // two jumps of 1000 ticks make 2000.
            faults_.clockRestarts.fetch_add(1);
            return "ok";
        }
        char *end = nullptr;
        // Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal, so "0x10" is 16
        // ticks and "010" is 8. The end pointer shows whether the whole word was a number.
        const unsigned long ticks = std::strtoul(extra.c_str(), &end, 0);
        if (arg != "jump" || extra.empty() || *end != '\0' || ticks > 0xFFFFFFFFul)
            return "error: expected restart or jump <ticks>";
        faults_.clockJumpTicks.fetch_add(static_cast<uint32_t>(ticks));
        return "ok";
    }
    if (verb == "firmware") {
        if (arg.empty())
            return "error: expected a version";
        // Shown to clients from the next query on, without a reboot; a later update that commits a
        // version replaces it.
        identity_.setFirmwareVersion(arg);
        return "ok";
    }
    if (verb == "address") {
        asio::error_code bad;
        asio::ip::make_address_v4(arg, bad);
        if (bad || !extra.empty())
            return "error: expected an IPv4 address";
        // Start commands run before the mode is set to Scanner, so the mode is checked just while
        // the thread runs.
        if (mode() != Mode::Scanner && thread_.joinable())
            return "error: not in scanner mode";
        return moveAddress(arg);
    }
    if (verb == "reboot" || verb == "bootloader") {
        // The reboot is completed by a timer on the io thread, so a start command cannot ask for
        // one.
        if (!thread_.joinable())
            return "error: not running";
        // Returns while the reboot is still under way; waitForMode() tells when the device is up.
        beginReboot(verb == "reboot" ? Mode::Scanner : Mode::Bootloader);
        return "ok";
    }
    return "error: unknown command (try help)";
}

}  // namespace tavi_sim
