#pragma once

#include <cstdint>
#include <string>

#include "core/DeviceFamily.h"
#include "core/recording/ScanRecorder.h"

class Scanner;
// `stream --record FILE`: every assembled scan goes to the recording as it arrives (on the
// reading thread); scans that could not be assembled leave a gap in the sequence numbers. A
// write that fails stops the recording, not the stream, and is reported once.
class StreamRecording {
public:
    // Creates the file, naming the scanner by model and serial number; throws CliError when it
    // cannot. Before streaming: it asks the scanner.
    StreamRecording(const std::string &path, Scanner &scanner);

    // Reading thread. `scan` null: a scan was lost.
    void onScan(const LaserScan *scan, const uint64_t *timestampUs);
    // After the reading thread has ended: writes the end record; returns the closing line.
    std::string finish();
    // After the reading thread has ended: the write failure that stopped the recording, or
    // empty.
    const std::string &failure() const { return failure_; }

private:
    std::string path_;
    recording::ScanRecorder recorder_;
    uint64_t sequence_ = 0;
    std::string failure_;  // written and read on the reading thread until it ends
};
