#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/tavi_sim/Connection.h"
#include "tools/tavi_sim/Faults.h"
#include "tools/tavi_sim/Rpc.h"

namespace tavi_sim {

// Answers the bootloader's firmware methods: begin, write, end, verify (MD5 of what was
// written), commit, and "device/reboot" back to the scanner. On the simulator's I/O thread.
class BootloaderService {
public:
    enum class State { Idle, Writing, Ended, Verified, Committed };

    // `reboot` leaves the bootloader; `committedVersion` is the version a committed image
    // carries.
    BootloaderService(const Faults &faults, std::string fallbackVersion,
                      std::function<void()> reboot);

    void handle(Connection &connection, rapidjson::Document &document);
    // Forgets any transfer (entering the bootloader anew).
    void reset();

    State state() const { return state_; }
    const std::vector<uint8_t> &image() const { return image_; }
    // The firmware version of the committed image, empty when nothing was committed.
    const std::string &committedVersion() const { return committedVersion_; }

    // Version named in an image by the text "FWVERSION=" followed by letters, digits or dots;
    // empty when the image names none.
    static std::string versionInImage(const std::vector<uint8_t> &image);

private:
    bool muted(const Request &request) const;
    // Answers unless the request's step is muted (Faults::bootMute).
    void reply(Connection &connection, const Request &request, const rapidjson::Value &result);
    void refuse(Connection &connection, const Request &request, int code, const char *message);

    const Faults &faults_;
    std::string fallbackVersion_;
    std::function<void()> reboot_;
    State state_ = State::Idle;
    std::vector<uint8_t> image_;
    std::string committedVersion_;
};

}  // namespace tavi_sim
