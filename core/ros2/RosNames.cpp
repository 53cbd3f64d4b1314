/*
 * Builds a scanner's default topic and checks absolute topic names. Both walk the text byte by
 * byte and test for ASCII themselves, because the answer of std::isalnum depends on the C locale
 * and ROS tokens must not.
 */
#include "core/ros2/RosNames.h"

#include <cctype>

namespace ros2msg {

namespace {
bool isAlnum(char c) {
    // The cast matters: std::isalnum is undefined for a negative value other than EOF, which a
    // plain char above 0x7F can be.
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}
bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
}  // namespace

std::string scannerTopic(const std::string &serialOrName) {
    std::string token;
    for (const char c : serialOrName) {
        if (isAlnum(c) && static_cast<unsigned char>(c) < 0x80) {
            token += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!token.empty() && token.back() != '_') {
            token += '_';
        }
    }
    while (!token.empty() && token.back() == '_') {
        token.pop_back();
    }
    // Text without a usable character, such as "--", ends here with an empty token and gives
    // "/quillon/scanner/scan".
    if (token.empty()) {
        token = "scanner";
    } else if (isDigit(token.front())) {
        token.insert(0, "s");
    }
    return "/quillon/" + token + "/scan";
}

bool isValidTopic(const std::string &topic) {
    if (topic.size() < 2 || topic.front() != '/' || topic.back() == '/') {
        return false;
    }
    bool tokenStart = true;
    for (size_t i = 1; i < topic.size(); ++i) {
        const char c = topic[i];
        if (c == '/') {
            if (tokenStart) {
                return false;  // "//"
            }
            tokenStart = true;
            continue;
        }
        if (static_cast<unsigned char>(c) >= 0x80 || !(isAlnum(c) || c == '_') ||
            (tokenStart && isDigit(c))) {
            return false;
        }
        tokenStart = false;
    }
    return true;
}

}  // namespace ros2msg
