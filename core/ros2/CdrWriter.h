#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ros2msg {

// Appends values in plain CDR (XCDR1), little-endian: each primitive aligned to its own size
// (8 for float64 too, as XCDR1 has it),
// counted from the end of the 4-byte encapsulation header that the constructor writes; strings
// as a 32-bit length that includes the closing zero byte, then the bytes and that zero;
// sequences as a 32-bit element count, then the elements.
class CdrWriter {
public:
    explicit CdrWriter(size_t reserve = 0);
    // Writes into `reuse`, whose contents go and whose capacity stays (a buffer from take()).
    CdrWriter(std::vector<uint8_t> reuse, size_t reserve);

    void u8(uint8_t value);
    void u32(uint32_t value);
    void i32(int32_t value);
    void f32(float value);
    void f64(double value);
    void string(const std::string &value);
    void f32Sequence(const std::vector<float> &values);
    void u8Sequence(const std::vector<uint8_t> &values);
    // A float32 sequence of `count` elements that the caller fills in place: where its first
    // element lies in the bytes. Valid until the next write.
    size_t f32SequenceSpace(uint32_t count);

    size_t size() const { return bytes_.size(); }
    uint8_t *data() { return bytes_.data(); }

    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    void align(size_t size);
    void raw(const void *data, size_t size);

    std::vector<uint8_t> bytes_;
};

}  // namespace ros2msg
