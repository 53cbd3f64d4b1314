#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Little-endian encoding of the recording's fields, independent of the host's byte order.
namespace recording {

class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t> &out) : out_(out) {}

    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    void u64(uint64_t v) { put(v, 8); }
    void i64(int64_t v) { put(static_cast<uint64_t>(v), 8); }
    void f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    // u16 length, then the bytes (cut at 65535).
    void text(const std::string &s) {
        const size_t n = s.size() < 65535 ? s.size() : 65535;
        u16(static_cast<uint16_t>(n));
        out_.insert(out_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    }
    void bytes(const uint8_t *data, size_t n) { out_.insert(out_.end(), data, data + n); }
    // u32 length, then the bytes (the container's strings and byte arrays).
    void text32(const std::string &s) {
        u32(static_cast<uint32_t>(s.size()));
        out_.insert(out_.end(), s.begin(), s.end());
    }
    // Overwrites the u32 or u64 at `at` (a length known only once its contents are written).
    void patch32(size_t at, uint32_t v) { patch(at, v, 4); }
    void patch64(size_t at, uint64_t v) { patch(at, v, 8); }
    size_t size() const { return out_.size(); }

private:
    void patch(size_t at, uint64_t v, int n) {
        for (int i = 0; i < n; ++i) {
            out_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    void put(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) {
            out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    std::vector<uint8_t> &out_;
};

// Reads fields from a record's payload; every read past the end sets ok() to false and
// yields zero, so a parser checks once at the end.
class ByteReader {
public:
    ByteReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    bool ok() const { return ok_; }
    size_t remaining() const { return size_ - pos_; }

    uint8_t u8() { return static_cast<uint8_t>(get(1)); }
    uint16_t u16() { return static_cast<uint16_t>(get(2)); }
    uint32_t u32() { return static_cast<uint32_t>(get(4)); }
    uint64_t u64() { return get(8); }
    int64_t i64() { return static_cast<int64_t>(get(8)); }
    float f32() {
        const uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    std::string text() {
        const size_t n = u16();
        if (!take(n)) {
            return {};
        }
        return std::string(reinterpret_cast<const char *>(data_ + pos_ - n), n);
    }
    // u32 length, then the bytes; the length is checked against what remains before any copy.
    std::string text32() {
        const size_t n = u32();
        if (!take(n)) {
            return {};
        }
        return std::string(reinterpret_cast<const char *>(data_ + pos_ - n), n);
    }
    // Pointer to the next n bytes, or null (and !ok()) when fewer remain.
    const uint8_t *span(size_t n) { return take(n) ? data_ + pos_ - n : nullptr; }

private:
    bool take(size_t n) {
        if (!ok_ || n > size_ - pos_) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }
    uint64_t get(int n) {
        if (!take(static_cast<size_t>(n))) {
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) {
            v |=
                static_cast<uint64_t>(data_[pos_ - static_cast<size_t>(n) + static_cast<size_t>(i)])
                << (8 * i);
        }
        return v;
    }
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace recording
