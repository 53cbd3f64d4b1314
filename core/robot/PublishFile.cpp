/*
 * Loads a YAML config file into a PublishFile and finds the entry that belongs to a scanner. load
 * parses the file, then readMap looks up each key in kKeys and runs its reader; readScanners calls
 * readMap again for each entry of the list. Readers report a bad value by throwing with its place
 * in the file, which load turns into an Error with path and line. checkRobot, which compares
 * entries with each other and with the merge, runs once everything is read, and the index that
 * find uses is built last.
 */
#include "core/robot/PublishFile.h"

#include <filesystem>
#include <unordered_set>

#include <yaml-cpp/yaml.h>

#include "core/DeviceAddress.h"
#include "core/PrintableText.h"
#include "core/ros2/RosNames.h"

namespace {

// A fault in the file at a node: the caller adds the file's name and the node's line.
struct ConfigFault {
    // Its line counts from zero; load adds one for the message.
    YAML::Mark mark;
    std::string what;
};

[[noreturn]] void fault(const YAML::Node &node, const std::string &what) {
    throw ConfigFault{node.Mark(), what};
}

std::string text(const YAML::Node &node, const char *key) {
    if (!node.IsScalar()) {
        fault(node, std::string(key) + " takes a text, not a list or a map");
    }
    return node.Scalar();
}

int flag(const YAML::Node &node, const char *key) {
    bool value = false;
    if (!node.IsScalar() || !YAML::convert<bool>::decode(node, value)) {
        fault(node, std::string(key) + " takes true or false");
    }
    return value ? 1 : 0;
}

// Both bounds are allowed. Text that is no int, such as 1.5 or a number too large for the type,
// fails to decode and gets the same message.
int integer(const YAML::Node &node, const char *key, int min, int max) {
    int value = 0;
    if (!node.IsScalar() || !YAML::convert<int>::decode(node, value) || value < min ||
        value > max) {
        fault(node, std::string(key) + " takes a whole number from " + std::to_string(min) +
                        " to " + std::to_string(max));
    }
    return value;
}

std::string frame(const YAML::Node &node) {
    std::string value = text(node, "frame_id");
    const std::string problem = ros2msg::frameIdProblem(value);
    if (!problem.empty()) {
        fault(node, "frame_id " + quotedText(value) + " is not a valid ROS frame: " + problem);
    }
    return value;
}

std::string topic(const YAML::Node &node) {
    std::string value = text(node, "topic");
    const std::string problem = ros2msg::topicProblem(value);
    if (!problem.empty()) {
        fault(node, quotedText(value) + " is not a valid ROS topic name: " + problem);
    }
    return value;
}

std::string match(const YAML::Node &node) {
    std::string value = text(node, "match");
    if (value.empty()) {
        fault(node, "match is empty");
    }
    DeviceAddress address;
    std::string ignored;
    // A match need not be an address, so text that does not parse as one is kept as written and
    // the parse error is dropped.
    if (DeviceAddress::parse(value, address, ignored) &&
        address.kind != DeviceAddress::Kind::Name) {
        value = address.toString();  // as the scanners' addresses are compared
    }
    return value;
}

// Declared ahead because the table below calls it, and it in turn calls readMap, which reads the
// table.
void readScanners(const YAML::Node &node, PublishFile &config);

// Every key of the file: where it may stand and how its value is read. A new key is one row
// here (and its field in PublishFile or its Entry).
struct Key {
    const char *name;
    bool inFile;     // at the top of the file
    bool inScanner;  // in an entry of `scanners`
    // entry is null at the top of the file. Readers of keys that stand only in a scanner use it
    // unchecked, which holds because readMap refuses those keys elsewhere; a row with inFile set
    // must cope with null.
    void (*read)(const YAML::Node &value, PublishFile &config, PublishFile::Entry *entry);
};

const Key kKeys[] = {
    {"frame_id", true, true,
     [](const YAML::Node &v, PublishFile &c, PublishFile::Entry *e) {
         (e ? e->frameId : c.frameId) = frame(v);
     }},
    {"best_effort", true, true,
     [](const YAML::Node &v, PublishFile &c, PublishFile::Entry *e) {
         (e ? e->bestEffort : c.bestEffort) = flag(v, "best_effort");
     }},
    {"domain", true, false,
     [](const YAML::Node &v, PublishFile &c, PublishFile::Entry *) {
         c.domain = integer(v, "domain", 0, 232);
     }},
    {"foxglove", true, false,
     [](const YAML::Node &v, PublishFile &c, PublishFile::Entry *) {
         c.foxglove = text(v, "foxglove");
         // Also marks the key as given: the line is at least 1 here, and load tests it against 0.
         c.foxgloveLine = v.Mark().line + 1;
     }},
    {"only_configured", true, false,
     [](const YAML::Node &v, PublishFile &c, PublishFile::Entry *) {
         c.onlyConfigured = flag(v, "only_configured");
     }},
    {"scanners", true, false,
     [](const YAML::Node &v, PublishFile &c, PublishFile::Entry *) { readScanners(v, c); }},
    {"match", false, true,
     [](const YAML::Node &v, PublishFile &, PublishFile::Entry *e) { e->match = match(v); }},
    {"topic", false, true,
     [](const YAML::Node &v, PublishFile &, PublishFile::Entry *e) { e->topic = topic(v); }},
    {"pose", false, true,
     [](const YAML::Node &v, PublishFile &, PublishFile::Entry *e) {
         e->hasPose = true;
         e->pose = robot_config::parsePose(v);
         e->poseLine = v.Mark().line + 1;
     }},
    {"filters", false, true,
     [](const YAML::Node &v, PublishFile &, PublishFile::Entry *e) {
         e->filters = robot_config::parseFilters(v);
     }},
    {"merge", true, false,
     [](const YAML::Node &v, PublishFile &c, PublishFile::Entry *) {
         c.merge = robot_config::parseMerge(v);
     }},
};

// Reads the keys of one map (the file, or one entry of `scanners` when `entry` is given).
void readMap(const YAML::Node &map, PublishFile &config, PublishFile::Entry *entry) {
    const char *where = entry ? "a scanner" : "the file";
    if (!map.IsMap()) {
        fault(map, std::string(where) + " must be a map of keys and values");
    }
    std::unordered_set<std::string> seen;
    for (const auto &pair : map) {
        // A key that is itself a list or a map becomes an empty text, which matches no row and is
        // reported as unknown.
        const std::string key = pair.first.IsScalar() ? pair.first.Scalar() : std::string();
        const Key *known = nullptr;
        for (const Key &k : kKeys) {
            // A known key in the wrong place counts as unknown: topic at the top of the file is
            // refused, and the message lists the keys that place takes.
            if (key == k.name && (entry ? k.inScanner : k.inFile)) {
                known = &k;
            }
        }
        if (!known) {
            std::string keys;
            for (const Key &k : kKeys) {
                if (entry ? k.inScanner : k.inFile) {
                    keys += std::string(keys.empty() ? "" : ", ") + k.name;
                }
            }
            fault(pair.first,
                  "unknown key " + quotedText(key) + " in " + where + " (it takes " + keys + ")");
        }
        // seen belongs to this one map, so frame_id may stand at the top and again in each
        // scanner, but not twice in one of them.
        if (!seen.insert(key).second) {
            fault(pair.first, key + " is given twice");
        }
        known->read(pair.second, config, entry);
    }
}

void readScanners(const YAML::Node &node, PublishFile &config) {
    // A scanners key with nothing after it means an empty list, not a fault.
    if (node.IsNull()) {
        return;
    }
    if (!node.IsSequence()) {
        fault(node, "scanners must be a list (\"- match: ...\" per scanner)");
    }
    std::unordered_map<std::string, int> topics;  // topic -> line of its first entry
    std::unordered_map<std::string, int> matches;
    for (const YAML::Node &item : node) {
        PublishFile::Entry entry;
        entry.line = item.Mark().line + 1;
        readMap(item, config, &entry);
        if (entry.match.empty()) {
            fault(item, "a scanner needs \"match\"");
        }
        // emplace keeps the first entry's line when the match is already there, and the message
        // names that line. match() has already rewritten addresses to one form, so two spellings
        // of the same address collide as well.
        const auto sameMatch = matches.emplace(entry.match, entry.line);
        if (!sameMatch.second) {
            fault(item, "match " + quotedText(entry.match) + " is also the match at line " +
                            std::to_string(sameMatch.first->second));
        }
        if (!entry.topic.empty()) {
            const auto sameTopic = topics.emplace(entry.topic, entry.line);
            if (!sameTopic.second) {
                fault(item, "topic " + entry.topic + " is also the topic of the scanner at line " +
                                std::to_string(sameTopic.first->second) +
                                "; two scanners on one topic would interleave their scans");
            }
        }
        config.scanners.push_back(std::move(entry));
    }
}

// Each mounted scanner needs a frame of its own; the merge puts every one into its frame.
void checkRobot(const std::string &path, const PublishFile &config) {
    std::unordered_map<std::string, int> frames;  // frame -> line of its pose
    for (const PublishFile::Entry &entry : config.scanners) {
        if (!entry.hasPose) {
            continue;
        }
        const std::string at = path + ":" + std::to_string(entry.poseLine) + ": ";
        // The frame in effect, not the one written: two mounted scanners that both leave out
        // frame_id share the default and are refused.
        const std::string frame = config.frameOf(entry);
        const auto same = frames.emplace(frame, entry.poseLine);
        if (!same.second) {
            throw PublishFile::Error(at + "frame_id " + quotedText(frame) +
                                     " is the frame of the scanner mounted at line " +
                                     std::to_string(same.first->second) +
                                     " already; give each mounted scanner a frame_id "
                                     "of its own");
        }
        if (frame == entry.pose.parent) {
            throw PublishFile::Error(at + "a scanner's frame_id " + quotedText(frame) +
                                     " cannot be its own parent");
        }
        // The names are compared as text, so a parent that is itself mounted in the merge's frame
        // is refused too.
        if (config.merge.enabled && entry.pose.parent != config.merge.frame) {
            throw PublishFile::Error(at + "the parent " + quotedText(entry.pose.parent) +
                                     " is not the merge's frame " + quotedText(config.merge.frame));
        }
    }
    if (config.merge.enabled && frames.empty()) {
        throw PublishFile::Error(path + ":" + std::to_string(config.merge.line) +
                                 ": merge needs scanners with a pose");
    }
}

}  // namespace

PublishFile PublishFile::load(const std::string &path, const ListenCheck &checkListen) {
    std::error_code error;
    // With an error code, status does not throw on a missing path; LoadFile then fails with
    // BadFile, which gives the message for it.
    const auto type = std::filesystem::status(std::filesystem::u8path(path), error).type();
    if (type == std::filesystem::file_type::directory) {
        throw PublishFile::Error(path + ": is a directory, not a config file");
    }
    PublishFile config;
    YAML::Node root;
    try {
        // BadFile derives from YAML::Exception, so its handler has to come first.
        root = YAML::LoadFile(path);
    } catch (const YAML::BadFile &) {
        throw PublishFile::Error(path + ": cannot be read");
    } catch (const YAML::Exception &e) {
        throw PublishFile::Error(path + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
    }
    try {
        // An empty file parses to null and leaves the defaults in place.
        if (!root.IsNull()) {
            readMap(root, config, nullptr);
        }
    } catch (const ConfigFault &f) {
        throw PublishFile::Error(path + ":" + std::to_string(f.mark.line + 1) + ": " + f.what);
    } catch (const robot_config::Fault &f) {
        throw PublishFile::Error(path + ":" + std::to_string(f.line + 1) + ": " + f.what);
    } catch (const YAML::Exception &e) {
        throw PublishFile::Error(path + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
    }
    if (checkListen && config.foxgloveLine != 0) {
        const std::string problem = checkListen(config.foxglove);
        if (!problem.empty()) {
            throw PublishFile::Error(path + ":" + std::to_string(config.foxgloveLine) +
                                     ": foxglove takes [ADDRESS:]PORT: " + problem);
        }
    }
    // Waits for the whole file, because a top-level frame_id or merge may stand after scanners and
    // affects what is checked.
    checkRobot(path, config);
    for (size_t i = 0; i < config.scanners.size(); ++i) {
        // Positions, not pointers, so the index stays right when config is moved or copied to the
        // caller.
        config.byMatch_.emplace(config.scanners[i].match, i);
    }
    return config;
}

// The entry that stands first in the file wins, whichever text matched it: if the serial matches
// entry 2 and the address entry 0, the result is entry 0. An address has to come in the form that
// match() stores. The pointer leads into scanners, so a change to that vector can make it invalid;
// null means no entry matched.
const PublishFile::Entry *PublishFile::find(const std::string &serial, const std::string &name,
                                            const std::string &address) const {
    size_t first = scanners.size();
    for (const std::string *key : {&serial, &name, &address}) {
        if (key->empty()) {
            continue;
        }
        const auto it = byMatch_.find(*key);
        if (it != byMatch_.end() && it->second < first) {
            first = it->second;
        }
    }
    return first < scanners.size() ? &scanners[first] : nullptr;
}

// The entry's own frame_id comes first, then the file's, then "laser".
std::string PublishFile::frameOf(const Entry &entry) const {
    return !entry.frameId.empty() ? entry.frameId : !frameId.empty() ? frameId : "laser";
}
