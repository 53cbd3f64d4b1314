/*
 * Builds a CDR message in one growing byte vector. Both constructors put the encapsulation header
 * in first, and align() relies on that when it counts offsets from the header's end. The
 * multi-byte writers pad and then append through raw(), while strings and sequences start with a
 * u32 that does the aligning for them.
 */
#include "core/ros2/CdrWriter.h"

#include <cstring>
#include <utility>

namespace ros2msg {

namespace {
// Encapsulation identifier CDR_LE (0x0001, big-endian on the wire) and two option bytes.
constexpr uint8_t kEncapsulation[4] = {0x00, 0x01, 0x00, 0x00};
constexpr size_t kHeaderSize = sizeof kEncapsulation;
}  // namespace

static_assert(sizeof(float) == 4, "CDR float32 is IEEE 754 single precision");

CdrWriter::CdrWriter(size_t reserve) {
    bytes_.reserve(kHeaderSize + reserve);
    raw(kEncapsulation, kHeaderSize);
}

CdrWriter::CdrWriter(std::vector<uint8_t> reuse, size_t reserve) : bytes_(std::move(reuse)) {
    // Clearing drops the old bytes but not the allocation, so the reserve below costs nothing if
    // the buffer is already large enough.
    bytes_.clear();
    bytes_.reserve(kHeaderSize + reserve);
    raw(kEncapsulation, kHeaderSize);
}

void CdrWriter::align(size_t size) {
    const size_t offset = bytes_.size() - kHeaderSize;
    // The outer modulo makes an aligned offset add nothing: for size 4, offset 13 gives (4 - 1) %
    // 4 = 3 zero bytes, offset 16 gives 4 % 4 = 0.
    bytes_.resize(bytes_.size() + (size - offset % size) % size, 0);
}

// Hosts are little-endian (x86-64, aarch64), as the encapsulation header says.
void CdrWriter::raw(const void *data, size_t size) {
    const size_t at = bytes_.size();
    bytes_.resize(at + size);
    std::memcpy(bytes_.data() + at, data, size);
}

void CdrWriter::u8(uint8_t value) {
    bytes_.push_back(value);
}

void CdrWriter::u32(uint32_t value) {
    align(4);
    raw(&value, 4);
}

void CdrWriter::i32(int32_t value) {
    align(4);
    raw(&value, 4);
}

void CdrWriter::f32(float value) {
    align(4);
    raw(&value, 4);
}

void CdrWriter::f64(double value) {
    align(8);
    raw(&value, 8);
}

void CdrWriter::string(const std::string &value) {
    // An empty string is therefore length 1 and a single zero byte.
    u32(static_cast<uint32_t>(value.size() + 1));
    raw(value.data(), value.size());
    bytes_.push_back(0);
}

void CdrWriter::f32Sequence(const std::vector<float> &values) {
    u32(static_cast<uint32_t>(values.size()));
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (!values.empty()) {
        raw(values.data(), values.size() * sizeof(float));
    }
}

void CdrWriter::u8Sequence(const std::vector<uint8_t> &values) {
    u32(static_cast<uint32_t>(values.size()));
    if (!values.empty()) {
        raw(values.data(), values.size());
    }
}

size_t CdrWriter::f32SequenceSpace(uint32_t count) {
    u32(count);
    const size_t at = bytes_.size();
    bytes_.resize(at + size_t(count) * sizeof(float));
    // An offset rather than a pointer, because a later write may reallocate the bytes.
    return at;
}

}  // namespace ros2msg
