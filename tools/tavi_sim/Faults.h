#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace tavi_sim {

// Faults the simulator injects on demand. Read on the simulator's I/O thread, changed from
// anywhere (control channel, tests, flags).
class Faults {
public:
    enum BootStep { None = 0, Begin, Write, End, Verify, Commit };

    std::atomic<bool> silent{false};       // requests get no answer
    std::atomic<bool> badChecksum{false};  // frames carry a wrong checksum
    std::atomic<bool> stall{false};        // the scan stream pauses
    std::atomic<bool> trickle{false};      // blocks go on, but never the last of a scan
    std::atomic<bool> wrongPort{false};    // datagrams leave from another UDP port
    std::atomic<int> bootFail{None};       // the bootloader step that fails
    std::atomic<int> bootMute{None};       // the bootloader step carried out without an answer
    // Notifications only (datagrams always carry intensities): "intensities" sent, left out
    // or null; and the block (0 to 7) whose only layer is sent as null, -1 for none.
    enum IntensityMode { Sent = 0, Absent, Null };
    std::atomic<int> intensities{Sent};
    std::atomic<int> nullLayerBlock{-1};
    // The timestamp counter: restarted at 0 this many times, moved ahead by this many ticks
    // in all (each stream applies what changed since it last looked).
    std::atomic<unsigned> clockRestarts{0};
    std::atomic<uint32_t> clockJumpTicks{0};

    // Error responses with this code (0: off) for `method` (empty: every method).
    void setError(int code, const std::string &method);
    // The code to answer `method` with, 0 for none.
    int errorFor(const std::string &method) const;

    static bool parseBootStep(const std::string &word, int &step);
    static const char *bootStepName(int step);
    // The step's method after "firmware/" ("commitUpdate"); empty for None.
    static const char *bootMethodName(int step);

private:
    mutable std::mutex mutex_;
    int errorCode_ = 0;
    std::string errorMethod_;
};

}  // namespace tavi_sim
