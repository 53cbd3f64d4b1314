#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ros2/Ros2Messages.h"

namespace ros2msg {

// Reads a sensor_msgs/msg/LaserScan from its serialized form as ROS 2 records it: the 4-byte
// encapsulation header (plain CDR, little- or big-endian), then the fields aligned to their
// size counted from the end of that header. Written by any ROS 2 tool, so nothing in it is
// trusted: every length and count is checked against the bytes that remain before anything is
// allocated. Bytes after the last field are ignored (a newer, longer message).
class CdrLaserScanReader {
public:
    // False, with the reason in `why` ("a sequence longer than the message"), when `data` is
    // not a LaserScan. `out` keeps its vectors' capacity from call to call.
    bool read(const uint8_t *data, size_t size, LaserScanMessage &out);
    const std::string &why() const { return why_; }

private:
    bool fail(const char *why);
    bool align(size_t n);
    bool u32(uint32_t &v);
    bool f32(float &v);
    bool string(std::string &out);
    bool floats(std::vector<float> &out);

    const uint8_t *body_ = nullptr;  // after the encapsulation header
    size_t size_ = 0;
    size_t pos_ = 0;
    bool bigEndian_ = false;
    std::string why_;
};

}  // namespace ros2msg
