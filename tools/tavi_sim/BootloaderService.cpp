/*
 * Plays the scanner's bootloader: it takes a firmware image in pieces, checks its MD5 digest and
 * commits it. Each request passes through handle(), which moves the state from Idle through
 * Writing, Ended and Verified to Committed, and refuses writing, ending or committing out of turn.
 * Injected faults can fail a step, which leaves the state as it was, or mute its answer; reply()
 * and refuse() apply the muting for all answers given here.
 */
#include "tools/tavi_sim/BootloaderService.h"

#include <cctype>
#include <cstring>

#include "core/Md5.h"
#include "sdk/tavi/device/Base64.h"

namespace tavi_sim {

BootloaderService::BootloaderService(const Faults &faults, std::string fallbackVersion,
                                     std::function<void()> reboot)
    : faults_(faults), fallbackVersion_(std::move(fallbackVersion)), reboot_(std::move(reboot)) {}

void BootloaderService::reset() {
    state_ = State::Idle;
    image_.clear();
    committedVersion_.clear();
}

std::string BootloaderService::versionInImage(const std::vector<uint8_t> &image) {
    static const char kMarker[] = "FWVERSION=";
    // Leaves out the terminating zero, which is not part of the marker in the image.
    const size_t markerSize = sizeof(kMarker) - 1;
    for (size_t i = 0; i + markerSize <= image.size(); ++i) {
        if (std::memcmp(&image[i], kMarker, markerSize) != 0)
            continue;
        std::string version;
        // Reads letters, digits and dots, 16 at most: "FWVERSION=1.2.3" followed by a zero byte
        // gives "1.2.3". A marker with nothing usable behind it is skipped and the search goes on.
        for (size_t j = i + markerSize; j < image.size() && version.size() < 16; ++j) {
            const char c = static_cast<char>(image[j]);
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.')
                break;
            version.push_back(c);
        }
        if (!version.empty())
            return version;
    }
    return {};
}

// A muted step is carried out all the same; only its answer is lost.
bool BootloaderService::muted(const Request &request) const {
    // Only methods under "firmware/" can match, so a reboot or an unknown method is never muted.
    const int step = faults_.bootMute.load();
    return step != Faults::None &&
           request.method == std::string("firmware/") + Faults::bootMethodName(step);
}

void BootloaderService::reply(Connection &connection, const Request &request,
                              const rapidjson::Value &result) {
    if (!muted(request))
        sendResult(connection, request, result);
}

void BootloaderService::refuse(Connection &connection, const Request &request, int code,
                               const char *message) {
    if (!muted(request))
        sendError(connection, request, code, message);
}

void BootloaderService::handle(Connection &connection, rapidjson::Document &document) {
    const std::optional<Request> admitted = admitRequest(connection, document, faults_);
    if (!admitted)
        return;
    const Request &request = *admitted;
    // Read once, so a fault switched during the request can't change its outcome halfway.
    const int failing = faults_.bootFail.load();
    const std::string &method = request.method;
    const rapidjson::Value ok(true);
    if (method == "firmware/beginUpdate") {
        // Tested before anything is cleared, so a failed begin keeps the earlier image and state.
        // A begin that succeeds is allowed in any state and starts over.
        if (failing == Faults::Begin) {
            refuse(connection, request, kInternalError, "Flash erase failed");
            return;
        }
        image_.clear();
        committedVersion_.clear();
        state_ = State::Writing;
        reply(connection, request, ok);
    } else if (method == "firmware/writeData") {
        const rapidjson::Value *content = request.param("content");
        std::vector<uint8_t> bytes;
        // Content is checked before the state: bad Base64 is answered with kInvalidParams even
        // when no update is running.
        if (content == nullptr || !content->IsString() ||
            !tavi_sdk::base64Decode(content->GetString(), content->GetStringLength(), bytes)) {
            refuse(connection, request, kInvalidParams, "Invalid content");
            return;
        }
        if (state_ != State::Writing) {
            refuse(connection, request, kInvalidRequest, "No update in progress");
            return;
        }
        if (failing == Faults::Write) {
            refuse(connection, request, kInternalError, "Flash write failed");
            return;
        }
        // Pieces carry no offset and are joined in order of arrival, so a piece sent again, for
        // example after a muted answer, is appended a second time.
        image_.insert(image_.end(), bytes.begin(), bytes.end());
        reply(connection, request, ok);
    } else if (method == "firmware/endUpdate") {
        if (state_ != State::Writing) {
            refuse(connection, request, kInvalidRequest, "No update in progress");
            return;
        }
        if (failing == Faults::End) {
            refuse(connection, request, kInternalError, "Flash finalise failed");
            return;
        }
        state_ = State::Ended;
        reply(connection, request, ok);
    } else if (method == "firmware/verifyHash") {
        const rapidjson::Value *expected = request.param("expected");
        std::vector<uint8_t> digest;
        // An MD5 digest has 16 bytes; this check also keeps the memcmp below within the decoded
        // data.
        if (expected == nullptr || !expected->IsString() ||
            !tavi_sdk::base64Decode(expected->GetString(), expected->GetStringLength(), digest) ||
            digest.size() != 16) {
            refuse(connection, request, kInvalidParams, "Invalid digest");
            return;
        }
        const auto actual = Md5::digest(image_.data(), image_.size());
        // A mismatch is an ordinary answer of false and not an error. The state stays Ended, so
        // the host can verify again, but commit remains refused.
        const bool matches = state_ == State::Ended && failing != Faults::Verify &&
                             std::memcmp(actual.data(), digest.data(), 16) == 0;
        if (matches)
            state_ = State::Verified;
        reply(connection, request, rapidjson::Value(matches));
    } else if (method == "firmware/commitUpdate") {
        if (state_ != State::Verified) {
            refuse(connection, request, kInvalidRequest, "Image not verified");
            return;
        }
        if (failing == Faults::Commit) {
            refuse(connection, request, kInternalError, "Commit failed");
            return;
        }
        const std::string named = versionInImage(image_);
        // The version named in the image wins; the fallback serves images without a marker.
        committedVersion_ = named.empty() ? fallbackVersion_ : named;
        state_ = State::Committed;
        reply(connection, request, ok);
    } else if (method == "device/reboot") {
        // No answer is sent from here, and the callback may be empty. The update state is not
        // touched; reset() is what clears it.
        if (reboot_)
            reboot_();
    } else {
        refuse(connection, request, kMethodNotFound, "Method not found");
    }
}

}  // namespace tavi_sim
