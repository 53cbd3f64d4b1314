/*
 * Builds topic names for scanners and checks names given for topics and frames. The two checkers
 * return the first problem they find as a phrase, or an empty string when there is none, so the
 * order of their tests decides which problem is told. scannerTopic keeps to the rules topicProblem
 * tests, so its result passes that check.
 */
#include "core/ros2/RosNames.h"

#include <cctype>

namespace ros2msg {

namespace {
bool isAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}
bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
}  // namespace

std::string scannerTopic(const std::string &serialOrName) {
    static const std::string kPrefix = "/quillon/";
    static const std::string kSuffix = "/scan";
    // 247 less the 9 characters of the prefix and the 5 of the suffix leaves 233 for the token.
    const size_t maxToken = kMaxTopicLength - kPrefix.size() - kSuffix.size();
    std::string token;
    for (const char c : serialOrName) {
        if (token.size() >= maxToken) {
            break;
        }
        // isalnum follows the program's C locale and may take bytes above 0x7f for letters, hence
        // the second test.
        if (isAlnum(c) && static_cast<unsigned char>(c) < 0x80) {
            token += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!token.empty() && token.back() != '_') {
            token += '_';
        }
    }
    if (!token.empty() && isDigit(token.front())) {
        token.insert(0, "s");
    }
    // The added "s" can make a full token one character too long. Underscores are trimmed after
    // this cut because the cut may leave one at the end.
    if (token.size() > maxToken) {
        token.resize(maxToken);
    }
    while (!token.empty() && token.back() == '_') {
        token.pop_back();
    }
    if (token.empty()) {
        token = "scanner";
    }
    return kPrefix + token + kSuffix;
}

std::string topicProblem(const std::string &topic) {
    if (topic.empty()) {
        return "it is empty";
    }
    if (topic.size() > kMaxTopicLength) {
        return "longer than " + std::to_string(kMaxTopicLength) + " characters";
    }
    if (topic.front() != '/') {
        return "it does not start with \"/\"";
    }
    if (topic.size() < 2 || topic.back() == '/') {
        return "it ends with \"/\"";
    }
    bool tokenStart = true;
    // Starts behind the leading "/" with tokenStart set, so a second "/" right after it is caught
    // as an empty token.
    for (size_t i = 1; i < topic.size(); ++i) {
        const char c = topic[i];
        if (c == '/') {
            if (tokenStart) {
                return "it has \"//\"";
            }
            tokenStart = true;
            continue;
        }
        if (static_cast<unsigned char>(c) >= 0x80 || !(isAlnum(c) || c == '_')) {
            return "only letters, digits, \"_\" and \"/\" may be in it";
        }
        if (tokenStart && isDigit(c)) {
            return "a name between \"/\" starts with a digit";
        }
        if (c == '_' && topic[i - 1] == '_') {
            return "it has \"__\"";
        }
        tokenStart = false;
    }
    return {};
}

std::string frameIdProblem(const std::string &frameId) {
    if (frameId.empty()) {
        return "it is empty";
    }
    if (frameId.size() > kMaxFrameIdLength) {
        return "longer than " + std::to_string(kMaxFrameIdLength) + " characters";
    }
    if (frameId.front() == '/') {
        return "it starts with \"/\" (ROS frame names do not)";
    }
    for (const char c : frameId) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so UTF-8 names are accepted.
        if (u <= 0x20 || u == 0x7f) {
            return "it has a space or a control character";
        }
    }
    return {};
}

}  // namespace ros2msg
