#pragma once

#include <string>

// ROS names for scanners.
namespace ros2msg {

// The topic of a scanner published without one of its own: "/quillon/<token>/scan", the token
// made from its serial number (or, when it has none, its name or address): lower case, every
// run of characters other than a-z and 0-9 one underscore, no underscore at either end, and
// "s" in front when it would start with a digit (ROS name tokens do not). "SIM-000001" gives
// "/quillon/sim_000001/scan".
std::string scannerTopic(const std::string &serialOrName);

// True for a topic name ROS accepts as an absolute name: "/" then tokens of letters, digits
// and underscores separated by single "/", no token starting with a digit, no "/" at the end.
bool isValidTopic(const std::string &topic);

}  // namespace ros2msg
