#include "cli/PublishConfig.h"

#include <yaml-cpp/yaml.h>

#include "cli/CliError.h"
#include "core/DeviceAddress.h"
#include "core/ros2/RosNames.h"

namespace {

std::string where(const std::string &path, const YAML::Node &node) {
    return path + ":" + std::to_string(node.Mark().line + 1);
}

int flag(const YAML::Node &node) {
    return node ? (node.as<bool>() ? 1 : 0) : -1;
}

void checkFrame(const std::string &path, const YAML::Node &node, const std::string &frame) {
    if (!frame.empty() && frame.front() == '/') {
        throw CliError(kExitUsage, where(path, node) + ": frame_id \"" + frame +
                                       "\" must not start with \"/\"");
    }
}

// Each mounted scanner needs a frame of its own; the merge puts every one into its frame.
void checkRobot(const std::string &path, const YAML::Node &root, const PublishConfig &config) {
    std::vector<std::string> frames;
    size_t i = 0;
    for (const YAML::Node &node : root["scanners"]) {
        const PublishConfig::Entry &entry = config.scanners[i++];
        if (!entry.hasPose) {
            continue;
        }
        const std::string frame = !entry.frameId.empty()    ? entry.frameId
                                  : !config.frameId.empty() ? config.frameId
                                                            : "laser";
        for (const std::string &other : frames) {
            if (other == frame) {
                throw CliError(kExitUsage, where(path, node["pose"]) + ": frame_id \"" + frame +
                                               "\" is another scanner's already; give each "
                                               "mounted scanner a frame_id of its own");
            }
        }
        if (frame == entry.pose.parent) {
            throw CliError(kExitUsage, where(path, node["pose"]) + ": a scanner's frame_id \"" +
                                           frame + "\" cannot be its own parent");
        }
        frames.push_back(frame);
        if (config.merge.enabled && entry.pose.parent != config.merge.frame) {
            throw CliError(kExitUsage, where(path, node["pose"]) + ": the parent \"" +
                                           entry.pose.parent + "\" is not the merge's frame \"" +
                                           config.merge.frame + "\"");
        }
    }
    if (config.merge.enabled && frames.empty()) {
        throw CliError(kExitUsage, path + ":" + std::to_string(config.merge.line) +
                                       ": merge needs scanners with a pose");
    }
}

}  // namespace

PublishConfig PublishConfig::load(const std::string &path) {
    PublishConfig config;
    YAML::Node root;
    try {
        root = YAML::LoadFile(path);
    } catch (const YAML::BadFile &) {
        throw CliError(kExitUsage, path + ": cannot be read");
    } catch (const YAML::Exception &e) {
        throw CliError(kExitUsage, path + ": " + e.what());
    }
    try {
        if (root["frame_id"]) {
            config.frameId = root["frame_id"].as<std::string>();
            checkFrame(path, root["frame_id"], config.frameId);
        }
        config.bestEffort = flag(root["best_effort"]);
        if (root["domain"]) {
            config.domain = root["domain"].as<int>();
            if (config.domain < 0 || config.domain > 232) {
                throw CliError(kExitUsage,
                               where(path, root["domain"]) + ": domain must be from 0 to 232");
            }
        }
        for (const YAML::Node &node : root["scanners"]) {
            Entry entry;
            if (!node["match"]) {
                throw CliError(kExitUsage, where(path, node) + ": a scanner needs \"match\"");
            }
            entry.match = node["match"].as<std::string>();
            DeviceAddress address;
            std::string ignored;
            if (DeviceAddress::parse(entry.match, address, ignored) &&
                address.kind != DeviceAddress::Kind::Name) {
                entry.match = address.toString();  // as the scanners' addresses are compared
            }
            if (node["topic"]) {
                entry.topic = node["topic"].as<std::string>();
                if (!ros2msg::isValidTopic(entry.topic)) {
                    throw CliError(kExitUsage, where(path, node["topic"]) + ": \"" + entry.topic +
                                                   "\" is not a valid ROS topic name");
                }
            }
            if (node["frame_id"]) {
                entry.frameId = node["frame_id"].as<std::string>();
                checkFrame(path, node["frame_id"], entry.frameId);
            }
            entry.bestEffort = flag(node["best_effort"]);
            if (node["pose"]) {
                entry.hasPose = true;
                entry.pose = robot_config::parsePose(path, node["pose"]);
            }
            if (node["filters"]) {
                entry.filters = robot_config::parseFilters(path, node["filters"]);
            }
            config.scanners.push_back(entry);
        }
        if (root["merge"]) {
            config.merge = robot_config::parseMerge(path, root["merge"]);
        }
        checkRobot(path, root, config);
    } catch (const YAML::Exception &e) {
        throw CliError(kExitUsage, path + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
    }
    return config;
}

const PublishConfig::Entry *PublishConfig::find(const std::string &serial, const std::string &name,
                                                const std::string &address) const {
    for (const Entry &entry : scanners) {
        if ((!serial.empty() && entry.match == serial) || (!name.empty() && entry.match == name) ||
            entry.match == address) {
            return &entry;
        }
    }
    return nullptr;
}
