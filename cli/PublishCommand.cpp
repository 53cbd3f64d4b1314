/*
 * Publishes scans to ROS 2 from start-up to shutdown. Options, config and environment are settled
 * first, then the recording, the live view and the DDS participant are opened. A map holds one
 * ScannerPublication per device address; discovery changes reach it through a queue that the main
 * loop empties on each 100 ms tick, so the map is changed by that loop alone once it runs.
 * TopicClaims, shared by the publications, keeps two scanners off one topic. Recorder, participant
 * and claims are declared before the map and so outlive the publications using them. At the end
 * the sources stop before the recording closes.
 */
#include "cli/PublishCommand.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "cli/CliError.h"
#include "cli/ConnectedDevice.h"
#include "cli/OutputFile.h"
#include "cli/PublishConfig.h"
#include "cli/RobotPublication.h"
#include "cli/ScannerPublication.h"
#include "core/DeviceAddress.h"
#include "core/PrintableText.h"
#include "core/connections/LookUpSchedule.h"
#include "core/connections/ScannerWatch.h"
#include "core/connections/TopicClaims.h"
#include "core/recording/ScanRecorder.h"
#include "core/robot/FilterChain.h"
#include "core/ros2/CdrEncoder.h"
#include "core/ros2/PrintableStatus.h"
#include "core/ros2/RosNames.h"
#include "core/ros2/ScanToRos.h"
#include "dds/DdsParticipant.h"
#include "dds/RosTopicWriter.h"
#include "foxglove/ListenAddress.h"
#include "foxglove/LiveTopic.h"
#include "foxglove/RosChannels.h"
#include "foxglove/WebSocketServer.h"

namespace {

// One scanner per topic (see TopicClaims); a refusal says who holds the topic.
ScannerPublication::Admission claimTopic(TopicClaims &claims, const ScannerPublication &self,
                                         const std::string &serial, const std::string &topic,
                                         std::string &why) {
    ScannerStream::Status held;
    // On a refusal `held` describes the publication that has the topic, and the message is built
    // from it. An equal serial number is pointed out, because two devices reporting one serial get
    // the same default topic.
    if (claims.claim(self, topic, held)) {
        return ScannerPublication::Admission::Publish;
    }
    why = "refused: " + topic + " is published from " + held.label +
          (held.serial.empty() ? std::string()
                               : " (serial " + held.serial +
                                     (held.serial == serial ? ", the same as this one's)" : ")")) +
          "; a second scanner is not published on one topic";
    return ScannerPublication::Admission::Refuse;
}

// The main loop sleeps this long between passes, so a signal, a discovery change or the end of
// --seconds can wait up to about 100 ms before it is acted on.
constexpr auto kTick = std::chrono::milliseconds(100);
constexpr auto kDiagnosticsPeriod = std::chrono::seconds(1);
// A scanner discovery lost that does not stream is withdrawn after this long.
constexpr auto kWithdrawAfter = std::chrono::seconds(10);
constexpr auto kDroppedSayPeriod = std::chrono::seconds(10);
// How often DNS-SD is asked again where a discovered TAVI scanner is while it does not answer:
// its address may have changed without a new announcement (a DHCP renewal). The period starts
// short, since the change is when it stops answering, and doubles up to the longest, which
// still finds an address that comes later within 10 s, while a scanner that is off for hours
// costs two mDNS questions every 8 s.

std::atomic<bool> g_stop{false};

// Does nothing but set the atomic flag, since little else is allowed inside a signal handler. The
// main loop sees the flag and does the shutdown on its own thread.
void onSignal(int) {
    g_stop = true;
}

// One line per event on standard error, whole lines even from several stream threads.
class EventLog {
public:
    // The lock covers both the print and the flush, so lines from several threads do not mix.
    // Every text passes through printableText here, so callers need not do it themselves.
    void line(const std::string &text) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::fprintf(stderr, "quillon-cli: publish: %s\n", printableText(text).c_str());
        std::fflush(stderr);
    }

private:
    std::mutex mutex_;
};

// The recording's own entry in /diagnostics: OK while it writes, ERROR once a write failed
// (publishing goes on without it).
ros2msg::DiagnosticStatus recordingStatus(const std::string &path,
                                          const recording::ScanRecorder &recorder) {
    ros2msg::DiagnosticStatus d;
    d.name = "quillon: recording";
    const std::string dropped = recorder.droppedText();
    // A failure outranks left-out scans: once writing has failed, that is what the status reports.
    // Left-out scans alone give a warning, and with neither the level keeps its default.
    if (recorder.failed()) {
        d.level = ros2msg::DiagnosticStatus::kError;
        d.message = "recording failed: " + recorder.error() + "; publishing goes on without it";
    } else if (!dropped.empty()) {
        d.level = ros2msg::DiagnosticStatus::kWarn;
        d.message = "recording to " + path + "; " + dropped;
    } else {
        d.message = "recording to " + path;
    }
    d.values = {{"file", path},
                {"scans in the file", std::to_string(recorder.scansInFile())},
                {"scans left out", std::to_string(recorder.scansDropped())}};
    return printableStatus(std::move(d));
}

// Wall-clock time for message stamps and recorded entries. Intervals in the main loop use
// steady_clock instead, which does not jump when the system time is set.
int64_t realtimeNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

PublishCommand::PublishCommand(CLI::App &program) {
    app_ = program.add_subcommand(
        "publish", "Publish scans to ROS 2 (sensor_msgs/LaserScan on DDS) with diagnostics");
    // Not required: with no DEVICE the command turns to discovery, and `run` takes the empty list
    // as that sign.
    app_->add_option("DEVICE", devices_, "The scanners (see `info --help`)");
    app_->add_option("--topic", topic_,
                     "ROS topic of the one DEVICE (default /quillon/<serial>/scan)");
    app_->add_option("--frame-id", frameId_, "header.frame_id of the scans (default laser)");
    app_->add_option("--config", config_, "YAML file mapping scanners to topic, frame and QoS");
    app_->add_flag("--best-effort", bestEffort_,
                   "Publish best effort instead of reliable (lossy links; rviz2 then shows "
                   "nothing)");
    // The standard DDS port mapping starts a domain at port 7400 + 250 * domain. Domain 232 gives
    // 65400, while 233 would give 65650, past the last UDP port.
    app_->add_option("--domain", domain_, "DDS domain (default ROS_DOMAIN_ID, else 0)")
        ->check(CLI::Range(0, 232));
    app_->add_option("--record", record_,
                     "Also record every published scan and /diagnostics to this MCAP file");
    app_->add_flag("--record-unfiltered", recordUnfiltered_,
                   "With --record, also record each filtered scanner's scans as they came, on "
                   "<topic>/unfiltered");
    app_->add_flag("--no-compress", noCompress_, "Write the recording's chunks uncompressed");
    app_->add_flag("--only-configured", onlyConfigured_,
                   "Without DEVICE: publish only the scanners the --config file names (by serial "
                   "number, name or address), none else that discovery finds");
    app_->add_option("--foxglove", foxglove_,
                     "Live view on [ADDRESS:]PORT: the Foxglove WebSocket protocol and a page at "
                     "http://ADDRESS:PORT/ (ADDRESS 127.0.0.1 unless given; 0.0.0.0 for every "
                     "interface)");
    app_->add_option("-s,--seconds", seconds_, "Stop after this long (default: at a signal)")
        ->check(finiteNumber())
        ->check(CLI::Range(0.0, 1e9));
    app_->footer(R"(
Each scanner's scans go to the ROS topic given by --topic or the config file, else to
/quillon/<token>/scan, the token made from the serial number: lower case, every run of other
characters than a-z and 0-9 one underscore ("SIM-000001" gives /quillon/sim_000001/scan).
/diagnostics carries one status per scanner once a second. Types, QoS (RELIABLE, KEEP_LAST 5,
VOLATILE) and data representation are those of ROS 2's Cyclone DDS middleware, so ROS 2 nodes
on any machine of the network subscribe as to any driver: `ros2 topic echo /scan --once`.

Config entries with a `pose` are published on /tf_static (parent frame to frame_id); their
`filters` apply before publishing and recording (a dropped ray is +Inf); a top-level `merge`
publishes one LaserScan and one PointCloud2 of every posed scanner in the parent frame.

A scanner that fails, stalls or goes away is reconnected by itself and comes back on the same
topic; each change is one line on standard error. One scanner publishes on a topic: a second one
on it (two devices reporting one serial number) is refused, with ERROR in /diagnostics, while
the first streams; once the first has gone quiet the topic follows the scanner to the new
address. A discovered TAVI scanner that stops answering is looked up again in DNS-SD, so that
a new address it did not announce (a DHCP renewal) is followed too. Without DEVICE, --only-configured (or only_configured: true in the config) publishes
only the scanners the config names. SIGINT and SIGTERM end it cleanly.

Examples:
  quillon-cli publish tavi://192.168.10.20 --topic /scan --frame-id base_laser
  quillon-cli publish tavi://192.168.10.20 orva20://192.168.10.30 --domain 3
  quillon-cli publish --config /etc/quillon/publish.yaml
  quillon-cli publish tavi://192.168.10.20 --foxglove 8765   # http://127.0.0.1:8765/

--foxglove serves the same messages over the Foxglove WebSocket protocol (subprotocols
foxglove.websocket.v1 and foxglove.sdk.v1; read-only) to Foxglove, Lichtblick or any client of
the protocol, and a page at http://ADDRESS:PORT/ that draws the scans in a browser. A slow
client gets the newest scan of each topic, never a backlog. From a laptop, with the default
address: ssh -L 8765:127.0.0.1:8765 robot, then open http://127.0.0.1:8765/.)");
}

int PublishCommand::run() {
    // Comes before the config is read and before the recorder opens its file, because opening the
    // recording over the config would destroy it. Both names may be empty, which the check skips.
    output_file::refuseOverwritingInputs("publish", "--record", record_, {config_});
    PublishConfig config;
    if (!config_.empty()) {
        config = PublishConfig::load(config_);
    }
    // The command line wins over the config, and "laser" is the last resort. This is the default
    // for all scanners; a config entry may still replace it for its own scanner when --frame-id is
    // not given.
    const std::string frameId = !frameId_.empty()         ? frameId_
                                : !config.frameId.empty() ? config.frameId
                                                          : "laser";
    const std::string frameProblem = ros2msg::frameIdProblem(frameId);
    if (!frameProblem.empty()) {
        throw CliError(kExitUsage, "publish: --frame-id " + quotedText(frameId) +
                                       " is not a valid ROS frame: " + frameProblem);
    }
    if (!topic_.empty()) {
        if (topic_.front() != '/') {
            // A relative name is made absolute before it is checked: "scan" becomes "/scan".
            topic_.insert(0, "/");
        }
        const std::string topicProblem = ros2msg::topicProblem(topic_);
        if (!topicProblem.empty()) {
            throw CliError(kExitUsage, "publish: --topic " + quotedText(topic_) +
                                           " is not a valid ROS topic name: " + topicProblem);
        }
        if (devices_.size() != 1) {
            throw CliError(kExitUsage,
                           "publish: --topic needs exactly one DEVICE; give the "
                           "others their topics in a --config file");
        }
    }
    bool mounted = false;
    for (const PublishConfig::Entry &entry : config.scanners) {
        mounted = mounted || entry.hasPose;
    }
    // Each mounted scanner needs its own frame under the parent, because the pose is published for
    // that frame. Refusing --frame-id here also ensures that the frames built for RobotPublication
    // and those given to the publications come from the same rule.
    if (mounted && !frameId_.empty()) {
        throw CliError(kExitUsage, "publish: --frame-id would give every scanner one frame, but " +
                                       config_ + " mounts them at poses of their own");
    }
    if (recordUnfiltered_ && record_.empty()) {
        throw CliError(kExitUsage, "publish: --record-unfiltered needs --record");
    }
    // A negative number means not given. The order is --domain, the config, then the environment;
    // a value still negative after that is an environment variable that could not be used, and is
    // an error rather than a silent default.
    int domain = domain_ >= 0 ? domain_ : config.domain;
    if (domain < 0) {
        domain = DdsParticipant::domainFromEnvironment();
        if (domain < 0) {
            throw CliError(kExitUsage, "publish: ROS_DOMAIN_ID must be a number from 0 to 232");
        }
    }
    // Opened before any scanner is started, so a path that cannot be written ends the command
    // before anything is published. Publications hold a pointer to this object, so it has to stay
    // declared ahead of them.
    recording::ScanRecorder recorder;
    if (!record_.empty()) {
        recording::RecordingOptions options;
        options.compress = !noCompress_;
        options.writer = "quillon-cli " QUILLON_VERSION;
        options.dropWhenBehind = true;  // never hold a scan up on its way to DDS
        if (!recorder.open(record_, options)) {
            throw CliError(kExitFailed, "publish: " + recorder.error());
        }
    }

    // The scanners: those named on the command line, then those the config file gives by
    // address.
    std::vector<std::pair<DeviceAddress, std::string>> scanners;  // address, name
    std::set<std::string> listed;                                 // their addresses
    for (const std::string &text : devices_) {
        DeviceAddress address;
        std::string error;
        if (!DeviceAddress::parse(text, address, error)) {
            throw CliError(kExitUsage, error);
        }
        if (address.kind == DeviceAddress::Kind::Name) {
            // The connection is a temporary that ends with this statement, after its address has
            // been copied. The publication makes its own connection later.
            address = ConnectedDevice::connect(text)->address();  // looked up once; kept by address
        }
        // The insert succeeds only for an address not seen before, so a scanner named twice, or
        // once here and once in the config, gets one publication.
        if (listed.insert(address.toString()).second) {
            scanners.emplace_back(address, std::string());
        }
    }
    for (const PublishConfig::Entry &entry : config.scanners) {
        DeviceAddress address;
        std::string error;
        // The order of the conditions matters: the address is entered in the set only when the
        // entry really is one. Entries that give a name or a serial number start nothing here;
        // settingsFor matches them when a scanner turns up.
        if (DeviceAddress::parse(entry.match, address, error) &&
            address.kind != DeviceAddress::Kind::Name && listed.insert(address.toString()).second) {
            scanners.emplace_back(address, std::string());
        }
    }
    // Depends on the command line alone. Scanners the config gives by address are started at once
    // and discovery still runs beside them.
    const bool discover = devices_.empty();  // every scanner discovery finds, as it comes

    EventLog log;
    std::unique_ptr<foxglove::WebSocketServer> live;
    std::unique_ptr<foxglove::LiveTopic> liveDiagnostics;
    const std::string liveAddress = !foxglove_.empty() ? foxglove_ : config.foxglove;
    if (!liveAddress.empty()) {
        foxglove::WebSocketServer::Options options;
        std::string error;
        if (!foxglove::ListenAddress::parse(liveAddress, options.listen, error)) {
            throw CliError(kExitUsage, "publish: --foxglove: " + error);
        }
        options.name = "Quillon " QUILLON_VERSION " (quillon-cli publish)";
        options.metadata = {{"program", "quillon-cli"}, {"version", QUILLON_VERSION}};
        // Holds a reference to the log, which is declared before the server and therefore still
        // exists while the server is being destroyed.
        options.onEvent = [&log](const std::string &line) { log.line("foxglove: " + line); };
        try {
            live = std::make_unique<foxglove::WebSocketServer>(options);
        } catch (const std::exception &e) {
            throw CliError(kExitFailed, std::string("publish: --foxglove: ") + e.what());
        }
        liveDiagnostics =
            std::make_unique<foxglove::LiveTopic>(live.get(), foxglove::diagnosticsChannel());
    }

    std::unique_ptr<DdsParticipant> participant;
    std::unique_ptr<RosTopicWriter> diagnostics;
    std::unique_ptr<RobotPublication> robotTopics;  // /tf_static and the merge
    // Any exception from creating the participant, the writers or the robot topics becomes one
    // CliError with the failure exit code. No scanner has been started by then, so there is
    // nothing to stop.
    try {
        participant = std::make_unique<DdsParticipant>(static_cast<uint32_t>(domain));
        diagnostics = std::make_unique<RosTopicWriter>(
            *participant, "/diagnostics", RosTopicWriter::Type::DiagnosticArray, RosQos{});
        if (mounted) {
            std::vector<ros2msg::MountedFrame> frames;
            for (const PublishConfig::Entry &entry : config.scanners) {
                if (entry.hasPose) {
                    // Uses the same fallback as settingsFor: the entry's own frame, else the
                    // common one. The two must agree, because a publication later asks for its
                    // merge input by frame name.
                    frames.push_back({entry.frameId.empty() ? frameId : entry.frameId, entry.pose});
                }
            }
            robotTopics = std::make_unique<RobotPublication>(*participant, frames, config.merge,
                                                             record_.empty() ? nullptr : &recorder,
                                                             live.get());
        }
    } catch (const std::exception &e) {
        throw CliError(kExitFailed, std::string("publish: ") + e.what());
    }

    // One scanner per topic; in discovery mode with --only-configured, only those the config
    // names.
    TopicClaims claims;
    const bool onlyConfigured = onlyConfigured_ || config.onlyConfigured == 1;
    // Builds the settings of one scanner from three layers: common values, then the matching
    // config entry, then the command line, which wins. With --topic /scan and an entry that says
    // /front, the scanner publishes on /scan. The serial number is not known yet, so the search
    // here goes by name and address only.
    auto settingsFor = [&](const DeviceAddress &address, const std::string &name, bool discovered) {
        const PublishConfig::Entry *entry = config.find("", name, address.toString());
        ScannerPublication::Settings settings;
        settings.frameId = frameId;
        settings.qos.reliable = !(bestEffort_ || config.bestEffort == 1);
        RobotPublication *robotTopicsOf = robotTopics.get();
        auto apply = [this, robotTopicsOf](const PublishConfig::Entry &e,
                                           ScannerPublication::Settings &s) {
            if (topic_.empty() && !e.topic.empty()) {
                s.topic = e.topic;
            }
            if (frameId_.empty() && !e.frameId.empty()) {
                s.frameId = e.frameId;
            }
            if (!bestEffort_ && e.bestEffort >= 0) {
                // An entry can turn best effort off as well as on: 0 gives reliable even when the
                // config's common setting is best effort, and a negative value leaves the common
                // setting alone.
                s.qos.reliable = e.bestEffort == 0;
            }
            if (!e.filters.empty()) {
                const robot::Transform mount = e.hasPose ? e.pose.transform() : robot::Transform{};
                s.filters = std::make_shared<const robot::FilterChain>(e.filters, mount);
            }
            // Must come after the frame has been set above, since the merge input is looked up by
            // that frame. An entry without a pose takes no part in the merge.
            if (e.hasPose && robotTopicsOf != nullptr) {
                s.robot = robotTopicsOf;
                s.mergeInput = robotTopicsOf->mergeInput(s.frameId);
            }
        };
        if (entry != nullptr) {
            apply(*entry, settings);
        } else {
            // Entries by serial number apply once the scanner has told it.
            settings.bySerial = [&config, apply](const std::string &serial,
                                                 ScannerPublication::Settings &s) {
                if (const PublishConfig::Entry *e = config.find(serial, "", "")) {
                    apply(*e, s);
                }
            };
        }
        settings.topic = !topic_.empty() ? topic_ : settings.topic;
        // Concerns only scanners that discovery brought and that no entry matched by name or
        // address. Those the user listed are admitted whatever the config says.
        const bool mustBeNamed = onlyConfigured && discovered && entry == nullptr;
        settings.admit = [&config, &claims, mustBeNamed](
                             const ScannerPublication &self, const std::string &serial,
                             const std::string &topic, std::string &why) {
            // The decision waits for the serial number, because an entry may name the scanner only
            // by that. An unknown serial counts as not named. Skip makes the main loop let the
            // address go, whereas a refused topic claim leaves the publication in place.
            if (mustBeNamed && (serial.empty() || config.find(serial, "", "") == nullptr)) {
                why = "serial " + (serial.empty() ? std::string("unknown") : serial) +
                      " is not in the config; not published (only configured scanners are)";
                return ScannerPublication::Admission::Skip;
            }
            return claimTopic(claims, self, serial, topic, why);
        };
        settings.name = name;
        settings.recorder = record_.empty() ? nullptr : &recorder;
        settings.recordUnfiltered = recordUnfiltered_;
        settings.live = live.get();
        return settings;
    };

    // Every scanner published, by address; one that discovery lost and that does not stream
    // is withdrawn after a grace period (a power cycle comes back by itself well within it),
    // is STALE in /diagnostics for as long again, then leaves it. A scanner found at a new
    // address takes its topic along (see TopicClaims); one the config does not name with
    // --only-configured is let go and not tried again until discovery has lost it.
    struct Published {
        std::unique_ptr<ScannerPublication> publication;
        std::string dnsSdName;  // a discovered TAVI scanner's, to look it up again
        LookUpSchedule lookUps;
        bool gone = false;
        std::chrono::steady_clock::time_point goneAt;
        bool withdrawn = false;
        std::chrono::steady_clock::time_point withdrawnAt;
    };
    std::map<std::string, Published> published;
    std::set<std::string> letGo;  // addresses not to publish (--only-configured)
    // Starts a publication for an address, or keeps the one that is there. It is called for the
    // listed scanners at the start and again on each appearance, so it has to cope with an address
    // it already knows.
    auto publish = [&](const DeviceAddress &address, const std::string &name, bool discovered) {
        if (letGo.count(address.toString()) != 0) {
            return;
        }
        Published &p = published[address.toString()];
        if (p.publication && !p.withdrawn) {
            // Back within the grace period: the running publication is kept with its topic, and
            // only the pending withdrawal is cancelled.
            p.gone = false;
            return;
        }
        if (p.publication) {
            // A withdrawn publication is replaced by a new one. Its claim is removed first,
            // because the assignment below destroys the object that the claim refers to by
            // pointer.
            claims.forget(p.publication.get());
        }
        p = Published{};
        if (discovered && address.kind == DeviceAddress::Kind::Tavi) {
            // Only discovered TAVI scanners get a name here. An empty name is what later keeps the
            // main loop from asking DNS-SD about USB scanners, ORVA-20 scanners and listed
            // addresses.
            p.dnsSdName = name;
            // A first connection that has not come by then is looked up again too: the
            // address discovery gave may be one the scanner has left.
            p.lookUps.start(std::chrono::steady_clock::now());
        }
        // `published` is a std::map, so the entry stays where it is while others are added or
        // erased.
        p.publication = std::make_unique<ScannerPublication>(
            *participant, address, settingsFor(address, name, discovered),
            [&log](const std::string &line) { log.line(line); });
        p.publication->start();
    };
    // Started before the scanners, so the merge is running when their first scans arrive.
    if (robotTopics) {
        robotTopics->start();
    }
    for (const auto &scanner : scanners) {
        publish(scanner.first, scanner.second, false);
    }
    // Takes a publication out for good and returns the next iterator, so a loop that calls it must
    // not advance by itself. The claim goes first, which frees the topic for another scanner
    // without waiting for the withdrawal to finish.
    auto retire = [&](std::map<std::string, Published>::iterator it) {
        claims.forget(it->second.publication.get());
        it->second.publication->withdraw();
        claims.forget(it->second.publication.get());  // in case it claimed while stopping
        return published.erase(it);
    };

    std::mutex changesMutex;
    std::vector<std::pair<ScannerWatch::Change, FoundScanner>> changes;
    // The callback only queues the change. Starting or stopping a publication here would touch the
    // map outside the main loop, which uses it without a lock.
    ScannerWatch watch([&](ScannerWatch::Change change, const FoundScanner &found) {
        std::lock_guard<std::mutex> lock(changesMutex);
        changes.emplace_back(change, found);
    });
    if (discover) {
        std::vector<std::string> warnings;
        watch.start(warnings);
        for (const std::string &warning : warnings) {
            log.line(warning);
        }
    }
    log.line("domain " + std::to_string(domain) + ", " +
             (discover ? std::string("every scanner discovery finds")
                       : std::to_string(published.size()) +
                             (published.size() == 1 ? " scanner" : " scanners")) +
             ", diagnostics on /diagnostics; SIGINT or SIGTERM ends");
    if (robotTopics) {
        std::string topics;
        for (const RobotPublication::Output &output : robotTopics->outputs()) {
            topics += (topics.empty() ? "" : ", ") + output.topic;
        }
        log.line("robot: mounted scanners on " + topics);
    }
    if (live) {
        foxglove::ListenAddress where;
        std::string ignored;
        // The same text was parsed successfully when the server was set up, so the error is not
        // looked at. The port is then taken from the server, so the line shows the one it really
        // listens on.
        foxglove::ListenAddress::parse(liveAddress, where, ignored);
        where.port = live->port();
        log.line("live view on http://" + where.toString() + "/ (Foxglove WebSocket ws://" +
                 where.toString() + "/)");
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const auto start = std::chrono::steady_clock::now();
    auto nextDiagnostics = start + kDiagnosticsPeriod;
    bool recordingFailureSaid = false;
    // Left out of the recording (the disk slower than the scans): said when it starts, then
    // every so often while it goes on.
    uint64_t droppedSaid = 0;
    auto droppedSaidAt = std::chrono::steady_clock::time_point();
    while (!g_stop) {
        std::this_thread::sleep_for(kTick);
        const auto now = std::chrono::steady_clock::now();
        std::vector<std::pair<ScannerWatch::Change, FoundScanner>> taken;
        {
            std::lock_guard<std::mutex> lock(changesMutex);
            // Swapping empties the queue under a short lock. The changes are handled after it is
            // released, so starting or withdrawing a scanner does not hold up the callback.
            taken.swap(changes);
        }
        for (const auto &change : taken) {
            const std::string key = change.second.address.toString();
            if (change.first == ScannerWatch::Change::Appeared) {
                publish(change.second.address, change.second.name, true);
            } else if (letGo.erase(key) != 0) {
                continue;
            } else if (published.count(key) != 0 && !published[key].gone) {
                published[key].gone = true;
                // Set at the first loss only; a repeated report does not restart the grace period.
                published[key].goneAt = now;
            }
        }
        // A topic has passed to the publication at the scanner's new address. The old one is found
        // by its pointer and retired at once, without the grace period. The loop ends right after,
        // because the erase has made its iterator invalid.
        for (const TopicClaims::Moved &moved : claims.takeMoved()) {
            for (auto it = published.begin(); it != published.end(); ++it) {
                if (it->second.publication.get() == moved.first) {
                    log.line(it->first + ": the scanner now answers at " +
                             moved.second->streamStatus().label +
                             ", which publishes its topic; withdrawn here");
                    retire(it);
                    break;
                }
            }
        }
        // No increment in the loop header: each branch either takes the iterator that `retire`
        // returns or advances at the end.
        for (auto it = published.begin(); it != published.end();) {
            Published &p = it->second;
            if (p.publication->skipped()) {
                // Remembered before the publication is destroyed, so a repeated appearance of the
                // same address does not start it again.
                letGo.insert(it->first);
                it = retire(it);
                continue;
            }
            const ScannerStream::State state = p.publication->streamState();
            // Found at the new address, the scanner takes its topic along (see TopicClaims).
            if (!p.dnsSdName.empty() && !p.withdrawn &&
                (state == ScannerStream::State::Reconnecting ||
                 state == ScannerStream::State::Connecting)) {
                // The schedule decides whether it is time to ask, since this line is reached on
                // every tick. Streaming is reported to the schedule below, so that it can tell a
                // new outage from the old one.
                if (p.lookUps.due(now)) {
                    watch.lookUpAgain(p.dnsSdName);
                }
            } else if (state == ScannerStream::State::Streaming) {
                p.lookUps.streaming();
            }
            // A scanner that discovery lost but that still streams is kept, as a lost announcement
            // does not mean a lost scanner. One lost at 0 s that does not stream is withdrawn at
            // about 10 s and leaves /diagnostics at about 20 s. If its stream ends only at 30 s,
            // it is withdrawn on the next tick.
            if (p.gone && !p.withdrawn && now - p.goneAt >= kWithdrawAfter &&
                state != ScannerStream::State::Streaming) {
                p.publication->withdraw();
                p.withdrawn = true;
                p.withdrawnAt = now;
                log.line(it->first + ": gone; withdrawn");
            }
            if (p.withdrawn && now - p.withdrawnAt >= kWithdrawAfter) {
                it = retire(it);  // out of /diagnostics
                continue;
            }
            ++it;
        }
        // The flag makes this a single line, although the recorder stays failed on every later
        // tick.
        if (!record_.empty() && !recordingFailureSaid && recorder.failed()) {
            log.line("recording failed: " + recorder.error() + "; the file keeps the " +
                     std::to_string(recorder.scansInFile()) +
                     " scans before it; publishing goes on without it");
            recordingFailureSaid = true;
        }
        // The first loss is reported at once, because droppedSaid is still 0. After that a line
        // needs both a higher count and 10 s since the last line, so a steady loss does not flood
        // the log.
        if (!record_.empty() &&
            recorder.scansDropped() + recorder.messagesDropped() > droppedSaid &&
            (droppedSaid == 0 || now - droppedSaidAt >= kDroppedSayPeriod)) {
            log.line("recording: " + recorder.droppedText() + " so far; publishing goes on");
            droppedSaid = recorder.scansDropped() + recorder.messagesDropped();
            droppedSaidAt = now;
        }
        if (now >= nextDiagnostics) {
            ros2msg::DiagnosticArrayMessage message;
            message.stamp = ros2msg::timeFromNanoseconds(realtimeNs());
            // Withdrawn publications are still in the map for a while and report here too, which
            // is how a scanner that went away stays visible before its entry is dropped.
            for (auto &entry : published) {
                message.status.push_back(entry.second.publication->diagnosticStatus(
                    std::chrono::duration<double>(kDiagnosticsPeriod).count()));
            }
            if (robotTopics && robotTopics->merging()) {
                message.status.push_back(robotTopics->diagnosticStatus());
            }
            if (!record_.empty()) {
                message.status.push_back(recordingStatus(record_, recorder));
            }
            diagnostics->write(message);
            if (liveDiagnostics) {
                // The message is handed over as a function, so the encoding is done only if the
                // live topic calls it.
                liveDiagnostics->send(
                    [&message] { return ros2msg::encodeDiagnosticArray(message); });
            }
            if (!record_.empty()) {
                recorder.recordDiagnostics(realtimeNs(), message);
            }
            // Adding the period to the due time, not to the present, keeps the rate from drifting
            // with the tick. Due at 5.0 s and written at 5.04 s, the next is due at 6.0 s. After a
            // stall until 7.5 s the due time of 6.0 s has passed, so it becomes 8.5 s and the
            // missed messages are not sent in a burst.
            nextDiagnostics += kDiagnosticsPeriod;
            if (nextDiagnostics < now) {
                nextDiagnostics = now + kDiagnosticsPeriod;
            }
        }
        // Zero sets no limit, and the loop then ends only at a signal.
        if (seconds_ > 0 && now - start >= std::chrono::duration<double>(seconds_)) {
            break;
        }
    }
    // Discovery stops first, then the scanners, then the merge they feed. The publications stay in
    // the map, since their counts are read below.
    watch.stop();
    for (auto &entry : published) {
        entry.second.publication->stop();
    }
    if (robotTopics) {
        robotTopics->stop();
        if (robotTopics->merging()) {
            log.line(std::to_string(robotTopics->merges()) + " merges published on " +
                     config.merge.scanTopic + " and " + config.merge.cloudTopic);
        }
    }
    for (auto &entry : published) {
        const ScannerPublication &p = *entry.second.publication;
        log.line(p.label() + ": " + std::to_string(p.published()) + " scans published on " +
                 (p.topic().empty() ? std::string("no topic") : p.topic()));
    }
    // Closed after the scanners and the merge have stopped, so the last scans they recorded are in
    // the file and in the count.
    if (!record_.empty()) {
        // Read before closing, so the error can tell a write that failed during the run from a
        // file that could not be finished. Either one makes the exit code a failure, although
        // publishing itself went on to the end.
        const bool failedBefore = recorder.failed();
        const bool closed = recorder.close();
        const std::string dropped = recorder.droppedText();
        log.line("recorded " + std::to_string(recorder.scansInFile()) + " scans to " + record_ +
                 (dropped.empty() ? std::string() : "; " + dropped));
        if (!closed) {
            throw CliError(kExitFailed, std::string("publish: recording ") +
                                            (failedBefore ? "failed: " : "could not be closed: ") +
                                            recorder.error());
        }
    }
    return kExitOk;
}
