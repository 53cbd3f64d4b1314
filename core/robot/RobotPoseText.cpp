/*
 * Uses yaml-cpp to parse a robot file, but only to learn where each scanner's pose values stand in
 * the raw text. The constructor turns node marks into byte offsets, kept in one Entry per scanner.
 * withPoses() compares the wanted values with the recorded ones, collects edits at those offsets
 * and applies them to a copy. The offsets hold for text_ alone, which stays unchanged after
 * construction, so withPoses() can be called repeatedly and starts from the same text each time.
 */
#include "core/robot/RobotPoseText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <utility>

#include <yaml-cpp/yaml.h>

namespace robot {

namespace {

constexpr size_t kNone = std::string::npos;

std::string atLine(const YAML::Mark &mark, const std::string &what) {
    // Marks count lines from 0, people from 1.
    return "line " + std::to_string(mark.line + 1) + ": " + what;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One edit of the text: [begin, end) becomes `with` (an insertion when begin == end).
struct Edit {
    size_t begin, end;
    std::string with;
};

}  // namespace

namespace {

// The span of a single-line scalar as the text writes it, or throws: the mark says where the
// node starts, and the text there must spell the scalar's value.
size_t skipProperties(const std::string &text, size_t pos) {
    // Steps over tags and anchors in front of a node: for `!!float &a 1.5` the result is the
    // position of the `1`. Only spaces and tabs are skipped after a property, so the search does
    // not run on to the next line by itself.
    while (pos < text.size() && (text[pos] == '!' || text[pos] == '&')) {
        while (pos < text.size() && !isBlank(text[pos])) {
            ++pos;
        }
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
            ++pos;
        }
    }
    return pos;
}

size_t lineEnd(const std::string &text, size_t pos) {
    // The result is just past the newline, where a new line can be inserted, or the text's size
    // when the last line has no newline. Callers look at the character before it to tell the two
    // apart.
    const size_t eol = text.find('\n', pos);
    return eol == kNone ? text.size() : eol + 1;
}

std::string indentOf(const YAML::Mark &mark) {
    // The column counts the list dash too: in `  - match: a` the key is at column 4, so a line
    // added with four spaces lines up with `match`. A negative column becomes 0.
    return std::string(static_cast<size_t>(std::max(0, mark.column)), ' ');
}

}  // namespace

RobotPoseText::RobotPoseText(std::string text) : text_(std::move(text)) {
    YAML::Node root;
    try {
        root = YAML::Load(text_);
    } catch (const YAML::Exception &e) {
        throw PoseFileError(atLine(e.mark, e.msg));
    }
    if (!root.IsMap()) {
        throw PoseFileError("the file is no map of settings (\"scanners:\" and the rest)");
    }
    const YAML::Node scanners = root["scanners"];
    if (!scanners) {
        return;
    }
    if (!scanners.IsSequence()) {
        throw PoseFileError(atLine(scanners.Mark(), "scanners must be a list"));
    }

    // Marks count from after a byte order mark, which the parser skips.
    const size_t bom = text_.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const auto at = [bom](const YAML::Node &node) {
        return static_cast<size_t>(node.Mark().pos) + bom;
    };
    // Finds the characters of a scalar that an edit may replace. For `"front"` starting at offset
    // 10, begin is 11, end is 16 and after is 17: a replacement stays inside the quotes, while an
    // insertion behind the value goes past the closing one.
    const auto span = [this, &at](const YAML::Node &node, const char *what) {
        Value v;
        if (!node.IsScalar()) {
            throw PoseFileError(atLine(node.Mark(), std::string(what) + " must be a value"));
        }
        const std::string &s = node.Scalar();
        size_t pos = skipProperties(text_, at(node));
        const char quote = pos < text_.size() ? text_[pos] : '\0';
        const bool quoted = quote == '"' || quote == '\'';
        if (quoted) {
            ++pos;
        }
        // The raw text must equal the parsed value, since the span's length is taken from that
        // value. Escapes break this: `'it''s'` parses to `it's`, one character shorter than its
        // source, and an edit would cut it in the wrong place. Such values are refused, as are
        // empty ones and those that contain a newline.
        const bool spelt =
            !s.empty() && text_.compare(pos, s.size(), s) == 0 &&
            s.find('\n') == std::string::npos &&
            (!quoted || (pos + s.size() < text_.size() && text_[pos + s.size()] == quote));
        if (!spelt) {
            throw PoseFileError(atLine(node.Mark(), std::string(what) +
                                                        " is not written on one line as a "
                                                        "plain value; write it so to save it"));
        }
        v.present = true;
        v.begin = pos;
        v.end = pos + s.size();
        v.after = v.end + (quoted ? 1 : 0);
        return v;
    };
    const auto numberAt = [&span](const YAML::Node &node, const char *what) {
        Value v = span(node, what);
        try {
            v.number = node.as<double>();
        } catch (const YAML::Exception &) {
            throw PoseFileError(atLine(node.Mark(), std::string(what) + " must be a number"));
        }
        return v;
    };

    // Node start -> the scanners that reach it: an anchor shared through aliases is one
    // node, and writing it would move every scanner that uses it.
    std::unordered_map<size_t, std::vector<size_t>> users;
    for (const YAML::Node &item : scanners) {
        if (!item.IsMap() || !item["match"] || !item["match"].IsScalar()) {
            throw PoseFileError(atLine(item.Mark(), "each scanner is a map with its match"));
        }
        Entry e;
        e.match = item["match"].Scalar();
        e.line = item.Mark().line + 1;
        // Flow or block style decides later how a missing pose is added: behind a comma on the
        // same line, or as a line of its own.
        e.itemFlow = text_.compare(at(item), 1, "{") == 0;
        e.matchValue = span(item["match"], "match");
        const size_t index = entries_.size();
        for (const auto &pair : item) {
            if (pair.first.IsScalar() && pair.first.Scalar() == "match") {
                e.itemIndent = indentOf(pair.first.Mark());
            }
            if (!pair.first.IsScalar() || pair.first.Scalar() != "pose") {
                continue;
            }
            const YAML::Node pose = pair.second;
            // Recorded before the alias test below skips the scanner, so that both the scanner
            // holding the anchor and those using it are counted for this node.
            users[at(pose)].push_back(index);
            // A value written in place starts after its key. One that starts earlier is an alias,
            // whose node carries the position of its anchor.
            if (pose.Mark().pos < pair.first.Mark().pos) {
                e.unusable = "its pose is an alias of a pose written elsewhere";
                continue;
            }
            if (!pose.IsMap()) {
                throw PoseFileError(atLine(pose.Mark(), "pose must be a map"));
            }
            e.hasPose = true;
            const size_t open = skipProperties(text_, at(pose));
            e.poseFlow = text_.compare(open, 1, "{") == 0;
            // An empty `{}` has no last value to insert after, and a leading comma would be wrong
            // there, so the place just past the brace is kept.
            if (e.poseFlow && pose.size() == 0) {
                e.poseEmptyAt = open + 1;
            }
            for (const auto &field : pose) {
                const std::string key = field.first.IsScalar() ? field.first.Scalar() : "";
                if (field.second.Mark().pos < field.first.Mark().pos) {
                    e.unusable = "its " + key + " is an alias of a value written elsewhere";
                }
                e.poseIndent = indentOf(field.first.Mark());
                // Every key but `parent` must be a number, also those that are never rewritten,
                // such as z or roll. Their spans are still needed, because an added key goes
                // behind the pose's last value, whichever key that is.
                Value v = key == "parent" ? span(field.second, "parent")
                                          : numberAt(field.second, key.c_str());
                e.poseLastEnd = std::max(e.poseLastEnd, v.after);
                if (key == "x") {
                    e.x = v;
                } else if (key == "y") {
                    e.y = v;
                } else if (key == "yaw") {
                    e.yaw = v;
                }
            }
        }
        entries_.push_back(std::move(e));
    }
    // Sharing is known only after the whole list is read. This also marks the scanner that holds
    // the anchor, whose own pose looked writable until now.
    for (const auto &use : users) {
        if (use.second.size() > 1) {
            for (size_t index : use.second) {
                entries_[index].unusable = "its pose is shared with another scanner (an alias)";
            }
        }
    }
}

std::vector<std::string> RobotPoseText::scanners() const {
    std::vector<std::string> names;
    for (const Entry &e : entries_) {
        names.push_back(e.match);
    }
    return names;
}

RobotPoseText::FileValues RobotPoseText::values(const std::string &match) const {
    // When two scanners have the same match, the first one in the file is used, here and in
    // withPoses().
    for (const Entry &e : entries_) {
        if (e.match == match) {
            return {e.x.number, e.y.number, e.yaw.number};
        }
    }
    throw PoseFileError("the file names no scanner \"" + match + "\"");
}

std::string RobotPoseText::number(double value) {
    char buffer[64];
    // std::to_chars ignores the locale, so the decimal sign is a point, as YAML needs.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    std::string s(buffer, result.ptr);
    if (s.find('.') != std::string::npos) {
        // Trailing zeros go first, then a bare point: 0.360000 becomes 0.36, and 45.000000 becomes
        // `45.` and then 45. The zeros of a whole number such as 100 are kept because the erasing
        // stops at the point.
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') {
            s.pop_back();
        }
    }
    // A tiny negative value such as -0.0000001 rounds to -0.000000 and is trimmed to -0. Writing
    // it as 0 keeps it equal to a plain or absent zero.
    return s == "-0" ? "0" : s;
}

std::string RobotPoseText::withPoses(const std::map<std::string, Pose> &poses) const {
    // Added lines follow the file's line ends: one CRLF anywhere in the text makes them CRLF.
    const std::string eol = text_.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::vector<Edit> edits;
    for (const auto &[match, pose] : poses) {
        const auto found = std::find_if(entries_.begin(), entries_.end(),
                                        [&](const Entry &e) { return e.match == match; });
        if (found == entries_.end()) {
            throw PoseFileError("the file names no scanner \"" + match + "\"");
        }
        const Entry &e = *found;
        const std::pair<const char *, std::pair<const Value *, double>> fields[] = {
            {"x", {&e.x, pose.x}}, {"y", {&e.y, pose.y}}, {"yaw", {&e.yaw, degrees(pose.yaw)}}};
        std::vector<std::pair<const char *, std::string>> missing;
        std::vector<Edit> own;
        for (const auto &field : fields) {
            const Value &v = *field.second.first;
            const std::string written = number(field.second.second);
            if (written == number(v.number)) {
                continue;  // the file has it so already (or lacks it and it is 0)
            }
            if (v.present) {
                own.push_back({v.begin, v.end, written});
            } else {
                missing.emplace_back(field.first, written);
            }
        }
        if (own.empty() && missing.empty()) {
            continue;
        }
        // Tested only once a value really changes, so a scanner whose pose cannot be written does
        // not stop a save that leaves its values alone.
        if (!e.unusable.empty()) {
            throw PoseFileError("line " + std::to_string(e.line) + ": the pose of \"" + match +
                                "\" cannot be written: " + e.unusable);
        }
        if (!missing.empty()) {
            std::string pairs;
            for (const auto &m : missing) {
                pairs += std::string(pairs.empty() ? "" : ", ") + m.first + ": " + m.second;
            }
            if (!e.hasPose) {
                const std::string pose = "pose: {" + pairs + "}";
                if (e.itemFlow) {
                    // `{match: a}` becomes `{match: a, pose: {x: 1}}`; the place is past the
                    // match's closing quote, if it has one.
                    own.push_back({e.matchValue.after, e.matchValue.after, ", " + pose});
                } else {
                    // The pose goes on the line after `match`, so a comment behind the match stays
                    // where it is. When the match stands on a last line without a newline, one is
                    // put in first.
                    const size_t at = lineEnd(text_, e.matchValue.end);
                    const std::string before = text_.compare(at - 1, 1, "\n") == 0 ? "" : eol;
                    own.push_back({at, at, before + e.itemIndent + pose + eol});
                }
            } else if (e.poseFlow) {
                if (e.poseEmptyAt != kNone) {
                    own.push_back({e.poseEmptyAt, e.poseEmptyAt, pairs});
                } else {
                    // `{x: 1}` becomes `{x: 1, yaw: 90}`.
                    own.push_back({e.poseLastEnd, e.poseLastEnd, ", " + pairs});
                }
            } else {
                // For a block pose the new keys go on whole lines below the line of its last
                // value, indented like its other keys.
                const size_t at = lineEnd(text_, e.poseLastEnd);
                std::string lines = text_.compare(at - 1, 1, "\n") == 0 ? "" : eol;
                for (const auto &m : missing) {
                    lines += e.poseIndent + m.first + ": " + m.second + eol;
                }
                own.push_back({at, at, lines});
            }
        }
        edits.insert(edits.end(), own.begin(), own.end());
    }
    // Edits run from the back of the text to the front, since a replacement may change the length.
    // With x at offset 20 and yaw at 40, yaw is written first; x growing from 1 to 1.25 then
    // shifts only text that is already done.
    std::sort(edits.begin(), edits.end(),
              [](const Edit &a, const Edit &b) { return a.begin > b.begin; });
    std::string out = text_;
    for (const Edit &edit : edits) {
        out.replace(edit.begin, edit.end - edit.begin, edit.with);
    }
    return out;
}

}  // namespace robot
