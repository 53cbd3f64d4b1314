#pragma once

#include <cstddef>
#include <string>

// ROS names for scanners.
namespace ros2msg {

// The longest topic name ROS 2 takes (its middleware keeps a few of DDS's 256 characters for
// prefixes), far below what the DDS library itself would still accept.
constexpr size_t kMaxTopicLength = 247;
// The longest frame_id accepted; ROS frames are short names such as "base_laser".
constexpr size_t kMaxFrameIdLength = 255;

// The topic of a scanner published without one of its own: "/quillon/<token>/scan", the token
// made from its serial number (or, when it has none, its name or address): lower case, every
// run of characters other than a-z and 0-9 one underscore, no underscore at either end, and
// "s" in front when it would start with a digit (ROS name tokens do not); cut so that the topic
// stays within kMaxTopicLength. "SIM-000001" gives "/quillon/sim_000001/scan".
std::string scannerTopic(const std::string &serialOrName);

// Empty for a topic name ROS 2 accepts as an absolute name, else what is wrong with it: "/" then
// tokens of letters, digits and single underscores separated by single "/", no token starting
// with a digit, no "/" at the end, at most kMaxTopicLength characters.
std::string topicProblem(const std::string &topic);
inline bool isValidTopic(const std::string &topic) {
    return topicProblem(topic).empty();
}

// Empty for a frame_id that ROS 2 tools (tf2, rviz2) take, else what is wrong with it: not
// empty, no "/" in front (tf2 refuses it), no spaces or control characters, at most
// kMaxFrameIdLength characters.
std::string frameIdProblem(const std::string &frameId);

}  // namespace ros2msg
