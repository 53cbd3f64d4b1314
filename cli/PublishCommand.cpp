#include "cli/PublishCommand.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "cli/CliError.h"
#include "cli/PublishConfig.h"
#include "cli/Scanner.h"
#include "cli/ScannerPublication.h"
#include "core/DeviceAddress.h"
#include "core/ros2/RosNames.h"
#include "core/ros2/ScanToRos.h"
#include "dds/DdsParticipant.h"
#include "dds/RosTopicWriter.h"

namespace {

constexpr auto kTick = std::chrono::milliseconds(100);
constexpr auto kDiagnosticsPeriod = std::chrono::seconds(1);

std::atomic<bool> g_stop{false};

void onSignal(int) {
    g_stop = true;
}

// One line per event on standard error, whole lines even from several stream threads.
class EventLog {
public:
    void line(const std::string &text) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::fprintf(stderr, "quillon-cli: publish: %s\n", text.c_str());
        std::fflush(stderr);
    }

private:
    std::mutex mutex_;
};

int64_t realtimeNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

PublishCommand::PublishCommand(CLI::App &program) {
    app_ = program.add_subcommand(
        "publish", "Publish scans to ROS 2 (sensor_msgs/LaserScan on DDS) with diagnostics");
    app_->add_option("DEVICE", devices_, "The scanners (see `info --help`)");
    app_->add_option("--topic", topic_,
                     "ROS topic of the one DEVICE (default /quillon/<serial>/scan)");
    app_->add_option("--frame-id", frameId_, "header.frame_id of the scans (default laser)");
    app_->add_option("--config", config_, "YAML file mapping scanners to topic, frame and QoS");
    app_->add_flag("--best-effort", bestEffort_,
                   "Publish best effort instead of reliable (lossy links; rviz2 then shows "
                   "nothing)");
    app_->add_option("--domain", domain_, "DDS domain (default ROS_DOMAIN_ID, else 0)")
        ->check(CLI::Range(0, 232));
    app_->add_option("--record", record_, "Also record every scan to this file");
    app_->add_option("-s,--seconds", seconds_, "Stop after this long (default: at a signal)")
        ->check(CLI::Range(0.0, 1e9));
    app_->footer(R"(
Each scanner's scans go to the ROS topic given by --topic or the config file, else to
/quillon/<token>/scan, the token made from the serial number: lower case, every run of other
characters than a-z and 0-9 one underscore ("SIM-000001" gives /quillon/sim_000001/scan).
/diagnostics carries one status per scanner once a second. Types, QoS (RELIABLE, KEEP_LAST 5,
VOLATILE) and data representation are those of ROS 2's Cyclone DDS middleware, so ROS 2 nodes
on any machine of the network subscribe as to any driver: `ros2 topic echo /scan --once`.

A scanner that fails, stalls or goes away is reconnected by itself and comes back on the same
topic; each change is one line on standard error. SIGINT and SIGTERM end it cleanly.

Examples:
  quillon-cli publish tavi://192.168.10.20 --topic /scan --frame-id base_laser
  quillon-cli publish tavi://192.168.10.20 orva20://192.168.10.30 --domain 3
  quillon-cli publish --config /etc/quillon/publish.yaml)");
}

int PublishCommand::run() {
    PublishConfig config;
    if (!config_.empty()) {
        config = PublishConfig::load(config_);
    }
    const std::string frameId = !frameId_.empty()         ? frameId_
                                : !config.frameId.empty() ? config.frameId
                                                          : "laser";
    if (frameId.front() == '/') {
        throw CliError(kExitUsage, "publish: --frame-id \"" + frameId +
                                       "\" must not start with \"/\" (ROS frame names do not)");
    }
    if (!topic_.empty()) {
        if (topic_.front() != '/') {
            topic_.insert(0, "/");
        }
        if (!ros2msg::isValidTopic(topic_)) {
            throw CliError(kExitUsage, "publish: \"" + topic_ + "\" is not a valid ROS topic name");
        }
        if (devices_.size() != 1) {
            throw CliError(kExitUsage,
                           "publish: --topic needs exactly one DEVICE; give the "
                           "others their topics in a --config file");
        }
    }
    int domain = domain_ >= 0 ? domain_ : config.domain;
    if (domain < 0) {
        domain = DdsParticipant::domainFromEnvironment();
        if (domain < 0) {
            throw CliError(kExitUsage, "publish: ROS_DOMAIN_ID must be a number from 0 to 232");
        }
    }
    if (!record_.empty()) {
        throw CliError(kExitUsage, "publish: --record is not available in this build");
    }

    // The scanners: those named on the command line, then those the config file gives by
    // address.
    std::vector<std::pair<DeviceAddress, std::string>> scanners;  // address, name
    for (const std::string &text : devices_) {
        DeviceAddress address;
        std::string error;
        if (!DeviceAddress::parse(text, address, error)) {
            throw CliError(kExitUsage, error);
        }
        if (address.kind == DeviceAddress::Kind::Name) {
            address = Scanner::connect(text)->address();  // looked up once; kept by address
        }
        scanners.emplace_back(address, std::string());
    }
    for (const PublishConfig::Entry &entry : config.scanners) {
        DeviceAddress address;
        std::string error;
        if (DeviceAddress::parse(entry.match, address, error) &&
            address.kind != DeviceAddress::Kind::Name) {
            bool listed = false;
            for (const auto &s : scanners) {
                listed = listed || s.first.toString() == address.toString();
            }
            if (!listed) {
                scanners.emplace_back(address, std::string());
            }
        }
    }
    if (scanners.empty()) {
        throw CliError(kExitUsage,
                       "publish: give the scanners as DEVICE or by address in --config");
    }

    std::unique_ptr<DdsParticipant> participant;
    std::unique_ptr<RosTopicWriter> diagnostics;
    try {
        participant = std::make_unique<DdsParticipant>(static_cast<uint32_t>(domain));
        diagnostics = std::make_unique<RosTopicWriter>(
            *participant, "/diagnostics", RosTopicWriter::Type::DiagnosticArray, RosQos{});
    } catch (const std::exception &e) {
        throw CliError(kExitFailed, std::string("publish: ") + e.what());
    }

    EventLog log;
    std::vector<std::unique_ptr<ScannerPublication>> publications;
    for (const auto &scanner : scanners) {
        const std::string label = scanner.first.toString();
        const PublishConfig::Entry *entry = config.find("", scanner.second, label);
        ScannerPublication::Settings settings;
        settings.topic = !topic_.empty() ? topic_ : entry ? entry->topic : std::string();
        settings.frameId =
            entry && !entry->frameId.empty() && frameId_.empty() ? entry->frameId : frameId;
        const int bestEffort = bestEffort_                       ? 1
                               : entry && entry->bestEffort >= 0 ? entry->bestEffort
                                                                 : config.bestEffort;
        settings.qos.reliable = bestEffort != 1;
        settings.name = scanner.second;
        publications.push_back(std::make_unique<ScannerPublication>(
            *participant, scanner.first, settings,
            [&log](const std::string &line) { log.line(line); }));
    }
    log.line("domain " + std::to_string(domain) + ", " + std::to_string(publications.size()) +
             (publications.size() == 1 ? " scanner" : " scanners") + ", diagnostics on " +
             "/diagnostics; SIGINT or SIGTERM ends");
    for (auto &publication : publications) {
        publication->start();
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const auto start = std::chrono::steady_clock::now();
    auto nextDiagnostics = start + kDiagnosticsPeriod;
    while (!g_stop) {
        std::this_thread::sleep_for(kTick);
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextDiagnostics) {
            ros2msg::DiagnosticArrayMessage message;
            message.stamp = ros2msg::timeFromNanoseconds(realtimeNs());
            for (auto &publication : publications) {
                message.status.push_back(publication->diagnosticStatus(
                    std::chrono::duration<double>(kDiagnosticsPeriod).count()));
            }
            diagnostics->write(message);
            nextDiagnostics += kDiagnosticsPeriod;
            if (nextDiagnostics < now) {
                nextDiagnostics = now + kDiagnosticsPeriod;
            }
        }
        if (seconds_ > 0 && now - start >= std::chrono::duration<double>(seconds_)) {
            break;
        }
    }
    for (auto &publication : publications) {
        publication->stop();
    }
    for (auto &publication : publications) {
        log.line(publication->label() + ": " + std::to_string(publication->published()) +
                 " scans published on " +
                 (publication->topic().empty() ? std::string("no topic") : publication->topic()));
    }
    return kExitOk;
}
