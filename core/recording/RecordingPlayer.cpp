#include "core/recording/RecordingPlayer.h"

#include <utility>

namespace recording {
namespace {

constexpr int64_t kFallbackIntervalUs = 100000;  // a single-scan recording repeats at 10 Hz

}  // namespace

bool RecordingPlayer::open(const std::string &path, bool loop, const std::string &topic) {
    loop_ = loop;
    if (!reader_.open(path, topic)) {
        error_ = reader_.error();
        return false;
    }
    if (!readAhead()) {
        if (error_.empty()) {
            error_ = path + ": the recording contains no scans";
        }
        return false;
    }
    return true;
}

void RecordingPlayer::setLoop(bool loop) {
    loop_ = loop;
    if (loop_ && !haveAhead_ && error_.empty() && reader_.rewind() && readAhead()) {
        played_ = 0;
    }
}

bool RecordingPlayer::readAhead() {
    switch (reader_.next(ahead_)) {
        case RecordingReader::Next::Scan:
            haveAhead_ = true;
            return true;
        case RecordingReader::Next::End:
            haveAhead_ = false;
            return false;
        case RecordingReader::Next::Error:
            // A recording cut short still plays up to its last complete scan.
            haveAhead_ = false;
            if (reader_.status() != RecordingReader::Status::Truncated) {
                error_ = reader_.error();
            }
            return false;
    }
    return false;
}

bool RecordingPlayer::next(RecordedScan &scan, int64_t &intervalUs) {
    if (!haveAhead_) {
        return false;
    }
    std::swap(scan, ahead_);  // ahead_'s buffers are refilled by the read-ahead
    if (played_ == 0) {
        firstArrival_ = scan.arrivalUs;
    }
    ++played_;
    if (readAhead()) {
        intervalUs = ahead_.arrivalUs - scan.arrivalUs;
    } else {
        // Last scan of the pass: one mean interval until the first comes round again.
        intervalUs = played_ > 1 && scan.arrivalUs > firstArrival_
                         ? (scan.arrivalUs - firstArrival_) / static_cast<int64_t>(played_ - 1)
                         : kFallbackIntervalUs;
        if (loop_ && error_.empty() && reader_.rewind() && readAhead()) {
            played_ = 0;
        }
    }
    if (intervalUs < 0) {
        intervalUs = 0;
    }
    return true;
}

}  // namespace recording
