#pragma once

#include <cstdint>
#include <string>

#include "core/recording/RecordingReader.h"

namespace recording {

// Hands out a recording's scans in order with the time that passed between them when they
// were recorded, for a simulator that serves them at the recorded pace; optionally starts
// over at the end. Reads one scan ahead, never the whole file.
class RecordingPlayer {
public:
    // Opens the file and reads its first scan (of `topic` when given); false (error()) when it
    // has none.
    bool open(const std::string &path, bool loop, const std::string &topic = {});
    const RecordingHeader &header() const { return reader_.header(); }

    // Starts over at the end from now on, or no more. Turned on once the last scan was handed
    // out, it starts over at once.
    void setLoop(bool loop);
    // The next scan and the microseconds until the one after it. False at the end (without
    // loop) or when the file cannot be read further (error()).
    bool next(RecordedScan &scan, int64_t &intervalUs);
    // The first scan, without taking it: for a simulator that checks its size up front.
    const RecordedScan &peek() const { return ahead_; }
    const std::string &error() const { return error_; }

private:
    bool readAhead();

    RecordingReader reader_;
    RecordedScan ahead_;
    bool haveAhead_ = false;
    bool loop_ = false;
    std::string error_;
    int64_t firstArrival_ = 0;
    uint64_t played_ = 0;  // scans handed out in this pass
};

}  // namespace recording
