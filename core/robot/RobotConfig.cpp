/*
 * Turns YAML nodes into poses, filter chains and merge settings, checking each value before it is
 * used. The three parse functions at the end are the entry points; they share the small readers
 * above them, which check a node's shape, fall back to a default for a missing key and report
 * trouble through refuse. Since refuse throws, parsing stops at the first fault and no partial
 * result reaches the caller. Angles of poses, sectors and shadows are in degrees in the file and
 * radians in the result, while those of the merge are radians in both.
 */
#include "core/robot/RobotConfig.h"

#include <cmath>
#include <initializer_list>
#include <limits>

#include <yaml-cpp/yaml.h>

#include <unordered_set>
#include <utility>

#include "core/PrintableText.h"
#include "core/robot/FootprintFilter.h"
#include "core/robot/IntensityFilter.h"
#include "core/robot/IsolatedReturnFilter.h"
#include "core/robot/RangeFilter.h"
#include "core/robot/SectorFilter.h"
#include "core/robot/ShadowFilter.h"
#include "core/ros2/RosNames.h"

namespace robot_config {

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Marked noreturn, so code after a failed check can rely on the check having passed, and functions
// ending in a refuse need no return value.
[[noreturn]] void refuse(const YAML::Node &node, const std::string &what) {
    throw Fault{node.Mark().line, what};
}

std::string frameName(const YAML::Node &node, const char *key) {
    if (!node.IsScalar()) {
        refuse(node, std::string(key) + " takes a frame name, not a list or a map");
    }
    const std::string value = node.Scalar();
    const std::string problem = ros2msg::frameIdProblem(value);
    if (!problem.empty()) {
        refuse(node, std::string(key) + " " + quotedText(value) +
                         " is not a valid ROS frame: " + problem);
    }
    return value;
}

// A map whose keys are all among `known`.
void checkMap(const YAML::Node &node, const char *what, std::initializer_list<const char *> known) {
    if (!node.IsMap()) {
        refuse(node, std::string(what) + " must be a map");
    }
    std::unordered_set<std::string> seen;
    // Looking a key up yields a single value, so a repeated key would go unnoticed later; walking
    // the items shows both.
    for (const auto &item : node) {
        // A key that is itself a list or map becomes an empty string, which is in none of the
        // known lists and so is refused.
        const std::string key = item.first.IsScalar() ? item.first.Scalar() : std::string();
        if (!seen.insert(key).second) {
            refuse(item.first, key + " is given twice in " + what);
        }
        bool ok = false;
        for (const char *k : known) {
            ok = ok || key == k;
        }
        if (!ok) {
            std::string list;
            for (const char *k : known) {
                list += std::string(list.empty() ? "" : ", ") + k;
            }
            refuse(item.first,
                   "unknown key \"" + key + "\" in " + what + " (it takes " + list + ")");
        }
    }
}

// The fallback serves only a missing key. A key written with no value is present but does not
// convert to a number, so it is refused.
double number(const YAML::Node &map, const char *key, double fallback) {
    const YAML::Node node = map[key];
    if (!node) {
        return fallback;
    }
    double value = 0;
    try {
        value = node.as<double>();
    } catch (const YAML::Exception &) {
        refuse(node, std::string(key) + " must be a number");
    }
    // YAML can spell infinity and not-a-number (.inf, .nan), and both convert to double without an
    // exception. Not-a-number would also slip through the range checks of the callers, as
    // comparisons with it are false.
    if (!std::isfinite(value)) {
        refuse(node, std::string(key) + " must be a finite number");
    }
    return value;
}

int count(const YAML::Node &map, const char *key, int fallback, int min) {
    const double value = number(map, key, fallback);
    // 2.0 passes as 2, while 2.5 differs from its floor and is refused. The fallback goes through
    // the same test, so callers must pass one between min and 1000. The upper bound also keeps the
    // cast to int in range.
    if (value != std::floor(value) || value < min || value > 1000) {
        refuse(map[key], std::string(key) + " must be a whole number from " + std::to_string(min) +
                             " to 1000");
    }
    return static_cast<int>(value);
}

std::pair<double, double> pair(const YAML::Node &node, const char *what) {
    if (!node.IsSequence() || node.size() != 2) {
        refuse(node, std::string(what) + " must be a pair [a, b]");
    }
    try {
        return {node[0].as<double>(), node[1].as<double>()};
    } catch (const YAML::Exception &) {
        refuse(node, std::string(what) + " must be a pair of numbers");
    }
}

// Builds the filter named by `kind` from its parameters `p`. An unknown kind gives null instead of
// a fault, because only the caller has the key's node and with it the right line to report.
std::shared_ptr<const robot::ScanFilter> filter(const std::string &kind, const YAML::Node &p) {
    if (kind == "range") {
        checkMap(p, "range", {"min", "max"});
        const double min = number(p, "min", 0.0);
        // Without max the limit is the largest double, so only min drops returns.
        const double max = number(p, "max", std::numeric_limits<double>::max());
        if (min < 0 || max <= min) {
            refuse(p, "range needs 0 <= min < max");
        }
        return std::make_shared<robot::RangeFilter>(min, max);
    }
    if (kind == "sectors") {
        if (!p.IsSequence() || p.size() == 0) {
            refuse(p, "sectors must be a list of [from, to] in degrees");
        }
        std::vector<std::pair<double, double>> sectors;
        for (const YAML::Node &s : p) {
            const auto fromTo = pair(s, "a sector");
            // [120, 135] becomes about [2.094, 2.356] radians.
            sectors.emplace_back(fromTo.first * kDeg, fromTo.second * kDeg);
        }
        return std::make_shared<robot::SectorFilter>(sectors);
    }
    if (kind == "box") {
        checkMap(p, "box", {"min_x", "max_x", "min_y", "max_y"});
        // A box has no sensible default side, so all four keys are required; the fallback of 0
        // passed to number() below is therefore never used.
        for (const char *key : {"min_x", "max_x", "min_y", "max_y"}) {
            if (!p[key]) {
                refuse(p, std::string("box needs ") + key);
            }
        }
        const double minX = number(p, "min_x", 0), maxX = number(p, "max_x", 0);
        const double minY = number(p, "min_y", 0), maxY = number(p, "max_y", 0);
        if (maxX <= minX || maxY <= minY) {
            refuse(p, "box needs min_x < max_x and min_y < max_y");
        }
        return std::make_shared<robot::FootprintFilter>(
            robot::FootprintFilter::box(minX, maxX, minY, maxY));
    }
    if (kind == "polygon") {
        if (!p.IsSequence() || p.size() < 3) {
            refuse(p, "polygon must be a list of at least three [x, y] in metres");
        }
        std::vector<robot::Point2> corners;
        for (const YAML::Node &c : p) {
            const auto xy = pair(c, "a corner");
            corners.push_back({xy.first, xy.second});
        }
        return std::make_shared<robot::FootprintFilter>(corners);
    }
    if (kind == "shadows") {
        checkMap(p, "shadows", {"min_angle", "max_angle", "window", "neighbors"});
        // Checked in degrees, as the file gives them, and converted only when passed on: the
        // defaults 10 and 170 become about 0.175 and 2.967 radians.
        const double min = number(p, "min_angle", 10.0), max = number(p, "max_angle", 170.0);
        if (min < 0 || max > 180 || max <= min) {
            refuse(p, "shadows needs 0 <= min_angle < max_angle <= 180 (degrees)");
        }
        return std::make_shared<robot::ShadowFilter>(
            min * kDeg, max * kDeg, count(p, "window", 1, 1), count(p, "neighbors", 0, 0));
    }
    if (kind == "speckle") {
        checkMap(p, "speckle", {"max_distance", "window", "min_neighbors"});
        const double distance = number(p, "max_distance", 0.05);
        if (distance <= 0) {
            refuse(p, "speckle needs max_distance > 0 (metres)");
        }
        return std::make_shared<robot::IsolatedReturnFilter>(distance, count(p, "window", 1, 1),
                                                             count(p, "min_neighbors", 1, 1));
    }
    if (kind == "intensity") {
        checkMap(p, "intensity", {"min"});
        const double min = number(p, "min", 0.0);
        if (min < 0 || min > 255) {
            refuse(p, "intensity needs min from 0 to 255");
        }
        return std::make_shared<robot::IntensityFilter>(min);
    }
    return nullptr;
}

}  // namespace

// A missing number is 0 and a missing parent keeps the one a new Pose has. A yaw of 45 is stored
// as about 0.785 radians.
robot::Pose parsePose(const YAML::Node &node) {
    checkMap(node, "pose", {"parent", "x", "y", "z", "roll", "pitch", "yaw"});
    robot::Pose pose;
    if (node["parent"]) {
        pose.parent = frameName(node["parent"], "parent");
    }
    pose.x = number(node, "x", 0);
    pose.y = number(node, "y", 0);
    pose.z = number(node, "z", 0);
    pose.roll = number(node, "roll", 0) * kDeg;
    pose.pitch = number(node, "pitch", 0) * kDeg;
    pose.yaw = number(node, "yaw", 0) * kDeg;
    return pose;
}

Filters parseFilters(const YAML::Node &node) {
    if (!node.IsSequence()) {
        refuse(node, "filters must be a list, one filter per item");
    }
    Filters filters;
    for (const YAML::Node &item : node) {
        // One key per item keeps the order of the chain explicit: two filters in one map would
        // leave it unclear which runs first.
        if (!item.IsMap() || item.size() != 1) {
            refuse(
                item,
                "each filter is one of range, sectors, box, polygon, shadows, speckle or intensity "
                "with its parameters");
        }
        const auto entry = *item.begin();
        const std::string kind = entry.first.as<std::string>();
        auto made = filter(kind, entry.second);
        if (!made) {
            refuse(entry.first,
                   "unknown filter \"" + kind +
                       "\" (range, sectors, box, polygon, shadows, speckle or intensity)");
        }
        filters.push_back(std::move(made));
    }
    return filters;
}

// The presence of the block is what enables the merge. The stored line counts from 1, unlike the
// line in a Fault.
Merge parseMerge(const YAML::Node &node) {
    checkMap(node, "merge",
             {"frame", "scan_topic", "cloud_topic", "angle_min", "angle_max", "angle_increment",
              "period", "max_late"});
    Merge m;
    m.enabled = true;
    m.line = node.Mark().line + 1;
    if (node["frame"]) {
        m.frame = frameName(node["frame"], "frame");
    }
    const std::pair<const char *, std::string *> topics[] = {{"scan_topic", &m.scanTopic},
                                                             {"cloud_topic", &m.cloudTopic}};
    for (const auto &topic : topics) {
        if (node[topic.first]) {
            // A list or map is turned into an empty name and goes through the same topic check.
            // Topics left out keep their defaults and are not checked here.
            const YAML::Node value = node[topic.first];
            *topic.second = value.IsScalar() ? value.Scalar() : std::string();
            const std::string problem = ros2msg::topicProblem(*topic.second);
            if (!problem.empty()) {
                refuse(value,
                       quotedText(*topic.second) + " is not a valid ROS topic name: " + problem);
            }
        }
    }
    robot::MergeSettings &s = m.settings;
    // Each setting is its own fallback, so a missing key keeps the default. The checks below see
    // the mixed result: an angle_min given alone is judged against the default angle_max.
    s.angleMin = number(node, "angle_min", s.angleMin);
    s.angleMax = number(node, "angle_max", s.angleMax);
    s.angleIncrement = number(node, "angle_increment", s.angleIncrement);
    s.period = number(node, "period", s.period);
    s.maxLate = number(node, "max_late", s.maxLate);
    // The slack of 1e-6 admits a full turn with rounded ends: -3.1415927 to 3.1415927 is about
    // 1e-7 over one turn.
    if (s.angleMax <= s.angleMin || s.angleMax - s.angleMin > 2 * 3.14159265358979323846 + 1e-6) {
        refuse(node, "merge needs angle_min < angle_max at most one turn apart (radians)");
    }
    // The increment is tested first, so the division never sees 0. A sweep of 6.28318 in steps of
    // 0.004363 makes about 1440 bins; the cap keeps a tiny increment from asking for a huge scan.
    if (s.angleIncrement <= 0 || (s.angleMax - s.angleMin) / s.angleIncrement > 100000) {
        refuse(node, "merge needs angle_increment > 0 and at most 100000 bins (radians)");
    }
    if (s.period < 0.01 || s.period > 10) {
        refuse(node, "merge needs a period from 0.01 to 10 seconds");
    }
    if (s.maxLate < 0 || s.maxLate > 10) {
        refuse(node, "merge needs max_late from 0 to 10 seconds");
    }
    return m;
}

}  // namespace robot_config
